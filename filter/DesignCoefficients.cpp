#include "filter/DesignCoefficients.h"

#include "filter/Tables.h"

namespace filter {
namespace {

// TableLookup on sinhTable, for the positions the design reaches. k is never
// NaN: the sine it divides by is a finite interpolation, neither 0 nor NaN,
// and the numerator is NaN only when w is, which makes the sine 0 (a NaN
// position reads entry 0). k is held at sinhArgLimit, so the position is
// never NaN and never above 850. Only the bottom needs holding: below -1 the
// position is -1, below 0 the index 0, as in TableLookup.
inline float SinhLookup(float position) {
    static_assert(sinhArgLimit * sinhTableScale <= kSinhTableSize - 2);
    const float* const table = sinhTable();
    const auto index = static_cast<std::int32_t>(position > 0.0f ? position : 0.0f);
    const float saturated = position > -1.0f ? position : -1.0f;
    const double fraction = static_cast<double>(saturated) - static_cast<double>(index);
    return Interpolate(table[index], table[index + 1], fraction);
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

    const float* const sine = sineTable();
    const float w = frequency * freqScale;
    const float p = w * sineTableScale;
    const float s = TableLookup(sine, kSineTableSize, p);
    const float p2 = cosOffset + p;
    const float c = TableLookup(sine, kSineTableSize, p2);

    const bool sineUsable = s < 0.0f || s > 0.0f;  // neither zero nor NaN
    float k = 0.0f;
    if (sineUsable) {
        k = static_cast<float>(static_cast<double>(halfLn2) * bandwidth * w / s);
    }
    if (k > sinhArgLimit) k = sinhArgLimit;
    const float q = k * sinhTableScale;
    const float h = SinhLookup(q);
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
