// One pending timed event of the generation-1 frame. The frame owns pending
// events: taken by SEMOD_ADD_EVENT from the module's pool (or the heap when
// the pool is empty), released after they are carried out or when the module
// is destroyed.
#pragma once

#include <cstdint>

#include "se_sdk/EventCodes.h"
#include "se_sdk/HostCallback.h"

namespace se_sdk {

struct SeEvent {
    std::uint32_t time_stamp;
    std::int32_t event_type;
    std::int32_t value;
    std::int32_t value2;
    HostWord extra;
    SeEvent* next;
};

}  // namespace se_sdk
