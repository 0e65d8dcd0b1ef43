#include "filter/DesignCoefficients.h"

#include <emmintrin.h>

#include "filter/Tables.h"

namespace filter {
namespace {

// TableLookup (Tables.h) at two positions of one table at once, lanes 0 and 1
// of `positions`; the results come back in lanes 0 and 1. Every step is the
// scalar rule's, lane by lane, with the same roundings:
//   the position saturated into [-1, size-1], NaN read as 0;
//   index = truncation of the position held to 0 .. size-2, taken here as the
//     truncation of the position held to [0, size-1.5], which is the same
//     integer for every position in [-1, size-1];
//   fraction = position - index (exact);
//   T[i] + (T[i+1] - T[i]) * fraction in double, rounded to float once.
// Both entries of a lane come from one 8-byte load; the index is at most
// size-2, so the load stays inside the table.
inline __m128 LookupPair(const float* table, std::int32_t size, __m128 positions) {
    const __m128 top = _mm_set1_ps(static_cast<float>(size - 1));
    const __m128 indexTop = _mm_set1_ps(static_cast<float>(size) - 1.5f);
    // max(x, -1) is -1 for NaN; the ordered mask then makes it 0.
    __m128 position = _mm_min_ps(_mm_max_ps(positions, _mm_set1_ps(-1.0f)), top);
    position = _mm_and_ps(position, _mm_cmpord_ps(positions, positions));
    const __m128i index =
        _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(position, _mm_setzero_ps()), indexTop));
    const __m128 fraction = _mm_sub_ps(position, _mm_cvtepi32_ps(index));

    const std::int32_t i0 = _mm_cvtsi128_si32(index);
    const std::int32_t i1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(index, 1));
    const __m128 pair0 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + i0)));
    const __m128 pair1 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + i1)));
    const __m128 mixed = _mm_unpacklo_ps(pair0, pair1);  // T[i0], T[i1], T[i0+1], T[i1+1]
    const __m128d lo = _mm_cvtps_pd(mixed);
    const __m128d hi = _mm_cvtps_pd(_mm_movehl_ps(mixed, mixed));
    const __m128d value = _mm_add_pd(lo, _mm_mul_pd(_mm_sub_pd(hi, lo), _mm_cvtps_pd(fraction)));
    return _mm_cvtpd_ps(value);
}

}  // namespace

void DesignSection(std::int32_t filterType, float frequency, float bandwidth, float nyquist,
                   float freqScale, Section& section) {
    // Other types keep the section as it was: nothing to compute.
    if (filterType < kLowPass || filterType > kNotch) return;

    if (!(frequency > 0.0f)) {
        frequency = 1e-6f;
    } else if (frequency >= nyquist) {
        frequency = nyquist - 1.0f;
    }
    if (!(bandwidth > 0.0f)) {
        bandwidth = 1e-6f;
    } else if (bandwidth > 20.0f) {
        bandwidth = 20.0f;
    }

    const float w = frequency * freqScale;
    const float p = w * sineTableScale;
    const float p2 = cosOffset + p;
    // The sine at p and the cosine (the sine a quarter period on) at p2.
    const __m128 sineCosine =
        LookupPair(sineTable(), kSineTableSize, _mm_unpacklo_ps(_mm_set_ss(p), _mm_set_ss(p2)));
    const float s = _mm_cvtss_f32(sineCosine);
    const float c = _mm_cvtss_f32(_mm_shuffle_ps(sineCosine, sineCosine, 1));

    const bool sineUsable = s < 0.0f || s > 0.0f;  // neither zero nor NaN
    float k = 0.0f;
    if (sineUsable) {
        k = static_cast<float>(static_cast<double>(halfLn2) * bandwidth * w / s);
    }
    if (k > sinhArgLimit) k = sinhArgLimit;
    const float q = k * sinhTableScale;
    const float h = TableLookup(sinhTable(), kSinhTableSize, q);
    const float alpha = sineUsable ? s * h : 0.0f;

    // The unnormalised coefficients. Each is a sum, difference or power-of-two
    // multiple of floats, formed in float: the exact result rounded once to
    // float is the same as rounded to double first and then to float (double
    // has more than twice float's precision, so double rounding to nearest is
    // harmless, and truncation twice is truncation once).
    switch (filterType) {
        case kLowPass:
            section.a1 = 1.0f - c;
            section.a0 = section.a1 * 0.5f;
            section.a2 = section.a0;
            break;
        case kHighPass:
            section.a0 = (1.0f + c) * 0.5f;
            section.a1 = -1.0f - c;
            section.a2 = section.a0;
            break;
        case kBandPass:
            section.a0 = alpha;
            section.a1 = 0.0f;
            section.a2 = -alpha;
            break;
        default:  // kNotch
            section.a0 = 1.0f;
            section.a1 = -2.0f * c;
            section.a2 = 1.0f;
            break;
    }
    section.b1 = -2.0f * c;
    section.b2 = 1.0f - alpha;

    // 1 + alpha is not a float in general: it stays in double up to the quotient.
    const float n = static_cast<float>(1.0 / (1.0 + static_cast<double>(alpha)));
    section.a0 *= n;
    section.a1 *= n;
    section.a2 *= n;
    section.b1 *= n;
    section.b2 *= n;
}

}  // namespace filter
