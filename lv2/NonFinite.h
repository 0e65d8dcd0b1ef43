// Finding a NaN or an infinity among samples, without a branch per sample
// and without library maths.
//
// x - x is +0 or -0 for every finite x and NaN for a NaN or an infinity; OR
// of the bits keeps a NaN a NaN (its exponent stays all ones, its fraction
// not zero) and never makes one of zeros. So samples hold a non-finite one
// exactly when the OR over them of x - x is a NaN: a load, a subtraction and
// an OR per four samples where the target has SSE. Where the processor has
// AVX2, the largest magnitude among the samples' bits tells it in two
// operations per eight (AnyNonFiniteAvx2). Elsewhere, and for a run of fewer
// than four, the same on the bits: adding 2^23 to a float's bits without the
// sign carries into the top bit exactly for the values whose exponent bits
// are all ones (the largest finite, 0x7F7FFFFF, gives 0x7FFFFFFF).
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace lv2 {

#if defined(__SSE2__)
// Whether this processor runs AVX2, asked once as the library loads, so that
// no run asks (nor takes the lock of a first-use initialisation).
inline const bool kScanWithAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

// Eight samples at a time, on the bits: a sample's magnitude (its bits
// without the sign) is above the largest finite float's, 0x7F7FFFFF, exactly
// for an infinity or a NaN, so the running maximum of the magnitudes tells.
// An AND with the load folded into it and a maximum: two operations per
// eight samples, in four independent lanes of work. `count` is at least 8.
__attribute__((target("avx2"))) inline __m256i MagnitudeBits8(const float* at) {
    return _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)),
                            _mm256_set1_epi32(0x7FFFFFFF));
}

__attribute__((target("avx2"))) inline bool AnyNonFiniteAvx2(const float* samples,
                                                               std::int32_t count) {
    const float* p = samples;
    const float* const end = samples + count;
    const __m256i largestFinite = _mm256_set1_epi32(0x7F7FFFFF);
    if (count <= 16) {
        // A short run: its first and last eight, overlapping.
        const __m256i m = _mm256_max_epi32(MagnitudeBits8(p), MagnitudeBits8(end - 8));
        return _mm256_movemask_epi8(_mm256_cmpgt_epi32(m, largestFinite)) != 0;
    }
    __m256i a = _mm256_setzero_si256(), b = a, c = a, d = a;
    for (; end - p >= 32; p += 32) {
        a = _mm256_max_epi32(a, MagnitudeBits8(p));
        b = _mm256_max_epi32(b, MagnitudeBits8(p + 8));
        c = _mm256_max_epi32(c, MagnitudeBits8(p + 16));
        d = _mm256_max_epi32(d, MagnitudeBits8(p + 24));
    }
    for (; end - p > 8; p += 8) a = _mm256_max_epi32(a, MagnitudeBits8(p));
    // The last eight always, overlapping what was seen.
    a = _mm256_max_epi32(a, MagnitudeBits8(end - 8));
    a = _mm256_max_epi32(_mm256_max_epi32(a, b), _mm256_max_epi32(c, d));
    return _mm256_movemask_epi8(_mm256_cmpgt_epi32(a, largestFinite)) != 0;
}
#endif

class NonFiniteScan {
public:
    // Looks at `count` samples.
    void Add(const float* samples, std::int32_t count) {
#if defined(__SSE2__)
        if (count >= 8 && kScanWithAvx2) {
            m_bits |= static_cast<std::uint32_t>(AnyNonFiniteAvx2(samples, count)) << 31;
            return;
        }
#endif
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

// Whether any of `count` samples is a NaN or an infinity: one run's output.
inline bool AnyNonFinite(const float* samples, std::int32_t count) {
#if defined(__SSE2__)
    if (count >= 8 && kScanWithAvx2) return AnyNonFiniteAvx2(samples, count);
#endif
    NonFiniteScan scan;
    scan.Add(samples, count);
    return scan.Found();
}

}  // namespace lv2
