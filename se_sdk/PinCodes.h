// The pin codes of the binary boundary, shared by host and modules of both
// frame generations: a pin's status and its datatype.
#pragma once

#include <cstdint>

namespace se_sdk {

enum PinStatus : std::int32_t {
    PIN_STATUS_STATIC = 0,
    PIN_STATUS_ONE_CHANGE = 1,
    PIN_STATUS_STREAMING = 2,
};

enum Datatype : std::int32_t {
    DATATYPE_LIST = 0,      // 16-bit choice value
    DATATYPE_HOSTHELD = 1,  // value kept by the host, handed back on change
    DATATYPE_SWITCH = 4,    // 8-bit 0 or 1
    DATATYPE_AUDIO = 5,     // float buffer address
    DATATYPE_WORD32 = 6,    // 32-bit value
    DATATYPE_WORD32B = 8,   // 32-bit value with own storage in generation 2 only
};

// Datatype of a pin the host counts but no description binds: it keeps no
// value and an event addressed to it only updates its status.
inline constexpr std::int32_t kUnboundDatatype = -1;

}  // namespace se_sdk
