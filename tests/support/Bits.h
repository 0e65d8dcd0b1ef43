// A sample's bits and back, for comparisons that must tell -0.0 from +0.0,
// one NaN from another and a subnormal from zero.
#pragma once

#include <cstdint>
#include <cstring>

namespace test_support {

inline std::uint32_t Bits(float sample) {
    std::uint32_t bits;
    std::memcpy(&bits, &sample, sizeof bits);
    return bits;
}

inline float FromBits(std::uint32_t bits) {
    float sample;
    std::memcpy(&sample, &bits, sizeof sample);
    return sample;
}

}  // namespace test_support
