// Finding a NaN or an infinity among samples, without a branch per sample
// and without library maths.
//
// x - x is +0 or -0 for every finite x and NaN for a NaN or an infinity; OR
// of the bits keeps a NaN a NaN (its exponent stays all ones, its fraction
// not zero) and never makes one of zeros. So samples hold a non-finite one
// exactly when the OR over them of x - x is a NaN: a load, a subtraction and
// an OR per four samples where the target has SSE. Elsewhere, and for a run of fewer
// than four, the same on the bits: adding 2^23 to a float's bits without the
// sign carries into the top bit exactly for the values whose exponent bits
// are all ones (the largest finite, 0x7F7FFFFF, gives 0x7FFFFFFF).
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace lv2 {

class NonFiniteScan {
public:
    // Looks at `count` samples.
    void Add(const float* samples, std::int32_t count) {
#if defined(__SSE2__)
        if (count >= 4) {
            const float* p = samples;
            const float* const end = samples + count;
            // Sixteen at a time, then four; the last four always, overlapping
            // what was seen.
            for (; end - p >= 16; p += 16) {
                const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4);
                const __m128 c = _mm_loadu_ps(p + 8), d = _mm_loadu_ps(p + 12);
                m_nan = _mm_or_ps(m_nan, _mm_or_ps(_mm_or_ps(_mm_sub_ps(a, a), _mm_sub_ps(b, b)),
                                                   _mm_or_ps(_mm_sub_ps(c, c), _mm_sub_ps(d, d))));
            }
            for (; end - p > 4; p += 4) {
                const __m128 a = _mm_loadu_ps(p);
                m_nan = _mm_or_ps(m_nan, _mm_sub_ps(a, a));
            }
            if (p != end) {
                const __m128 a = _mm_loadu_ps(end - 4);
                m_nan = _mm_or_ps(m_nan, _mm_sub_ps(a, a));
            }
            return;
        }
#endif
        for (std::int32_t i = 0; i < count; ++i) {
            std::uint32_t bits;
            std::memcpy(&bits, samples + i, sizeof bits);
            m_bits |= (bits & 0x7FFFFFFFu) + 0x00800000u;
        }
    }

    // Whether a sample seen was NaN or an infinity.
    bool Found() const {
#if defined(__SSE2__)
        return ((m_bits >> 31) |
                static_cast<std::uint32_t>(_mm_movemask_ps(_mm_cmpunord_ps(m_nan, m_nan)))) != 0;
#else
        return (m_bits >> 31) != 0;
#endif
    }

private:
#if defined(__SSE2__)
    __m128 m_nan = _mm_setzero_ps();
#endif
    std::uint32_t m_bits = 0;
};

}  // namespace lv2
