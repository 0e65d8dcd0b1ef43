// The event kinds of the binary boundary, shared by host and modules of both
// frame generations, and the record of a generation-1 deferred call.
#pragma once

#include <cstdint>

#include "se_sdk/HostCallback.h"

namespace se_sdk {

enum EventType : std::int32_t {
    EVENT_PIN_CHANGE = 0,     // extra pin index, value status, value2 value word
    EVENT_HOST_MESSAGE = 2,   // time_stamp, value, low 16 bits of value2
    EVENT_DEFERRED_CALL = 3,  // extra: address of a DeferredCall (generation 1)
    EVENT_MEMBER_CALL = 21,   // extra: address of a routine taking the module (generation 2)
};

// The two-word record of a deferred call. It must come from std::malloc: the
// frame releases it with std::free after the call.
struct DeferredCall {
    HostWord argument;
    void(SE_CDECL* function)(HostWord argument);
};

}  // namespace se_sdk
