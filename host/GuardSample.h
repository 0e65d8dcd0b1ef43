// Values the emulator shares between its instances and the validator's rig:
// the sample that fills guard zones around a module's buffers, and distances
// on the host's 32-bit sample clock.
#pragma once

#include <cstdint>
#include <cstring>

namespace host {

// A quiet NaN no module writes by chance; guard samples are compared bitwise,
// so a module that writes this very NaN outside its range goes unnoticed,
// and any other write is caught.
inline constexpr std::uint32_t kGuardBits = 0x7FC5A5A5u;

inline float GuardSample() {
    float sample;
    std::memcpy(&sample, &kGuardBits, sizeof sample);
    return sample;
}

inline bool IsGuard(float sample) {
    std::uint32_t bits;
    std::memcpy(&bits, &sample, sizeof bits);
    return bits == kGuardBits;
}

// Clock distance, valid across the 32-bit wrap: negative for a time in the past.
inline std::int32_t ClockDistance(std::uint32_t from, std::uint32_t to) {
    return static_cast<std::int32_t>(to - from);
}

}  // namespace host
