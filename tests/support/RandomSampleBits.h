// Random 32-bit sample patterns that meet the values comparisons trip on:
// one draw in four is a signed zero, the smallest subnormal, an infinity, a
// quiet or signalling NaN or +-1.0; the rest are any bits at all.
#pragma once

#include <cstdint>
#include <iterator>
#include <random>

namespace test_support {

inline constexpr std::uint32_t kSpecialSampleBits[] = {
    0,           0x80000000u, 1,           0x80000001u, 0x7F800000u,
    0xFF800000u, 0x7FC00000u, 0x7F800001u, 0x3F800000u, 0xBF800000u};

inline std::uint32_t RandomSampleBits(std::mt19937& random) {
    const std::uint32_t r = random();
    return (r & 3) == 0 ? kSpecialSampleBits[(r >> 2) % std::size(kSpecialSampleBits)]
                        : static_cast<std::uint32_t>(random());
}

}  // namespace test_support
