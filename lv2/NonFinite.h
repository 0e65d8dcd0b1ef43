// Finding a NaN or an infinity among samples without a branch per sample.
//
// A float is non-finite exactly when its exponent bits are all ones, that is
// when its bits without the sign are 0x7F800000 or more. Adding 2^23 to those
// bits carries into the top bit for those values and for no finite one
// (0x7F7FFFFF + 0x00800000 = 0x7FFFFFFF), so the OR of the sums over a run of
// samples has its top bit set when any of them is non-finite. The pass is
// integer work the compiler vectorises; no library maths.
#pragma once

#include <cstdint>
#include <cstring>

namespace lv2 {

// The mark of `count` samples; marks of several runs combine by OR.
inline std::uint32_t NonFiniteMark(const float* samples, std::int32_t count) {
    std::uint32_t mark = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, samples + i, sizeof bits);
        mark |= (bits & 0x7FFFFFFFu) + 0x00800000u;
    }
    return mark;
}

// Whether the samples behind `mark` held a NaN or an infinity.
inline bool MarksNonFinite(std::uint32_t mark) { return (mark & 0x80000000u) != 0; }

}  // namespace lv2
