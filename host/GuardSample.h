// The sample that fills the guard zones around a module's buffers, shared by
// the emulator's instances and the validator's rig.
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

}  // namespace host
