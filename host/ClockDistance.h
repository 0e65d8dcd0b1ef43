// Distances on the host's 32-bit sample clock, which wraps.
#pragma once

#include <cstdint>

namespace host {

// From `from` to `to`, valid across the wrap: negative for a time in the past.
inline std::int32_t ClockDistance(std::uint32_t from, std::uint32_t to) {
    return static_cast<std::int32_t>(to - from);
}

}  // namespace host
