#include "filter/DesignCoefficients.h"

#include "filter/Tables.h"

namespace filter {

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
    const float h = TableLookup(sinhTable(), kSinhTableSize, q);
    const float alpha = sineUsable ? s * h : 0.0f;

    const double c64 = c;
    const double oneMinusAlpha = 1.0 - static_cast<double>(alpha);
    switch (filterType) {
        case kLowPass:
            section.a0 = static_cast<float>((1.0 - c64) * 0.5);
            section.a1 = static_cast<float>(1.0 - c64);
            section.a2 = static_cast<float>((1.0 - c64) * 0.5);
            break;
        case kHighPass:
            section.a0 = static_cast<float>((1.0 + c64) * 0.5);
            section.a1 = static_cast<float>(-1.0 - c64);
            section.a2 = static_cast<float>((1.0 + c64) * 0.5);
            break;
        case kBandPass:
            section.a0 = alpha;
            section.a1 = 0.0f;
            section.a2 = -alpha;
            break;
        default:  // kNotch
            section.a0 = 1.0f;
            section.a1 = static_cast<float>(-2.0 * c64);
            section.a2 = 1.0f;
            break;
    }
    section.b1 = static_cast<float>(-2.0 * c64);
    section.b2 = static_cast<float>(oneMinusAlpha);

    const float n = static_cast<float>(1.0 / (1.0 + static_cast<double>(alpha)));
    section.a0 *= n;
    section.a1 *= n;
    section.a2 *= n;
    section.b1 *= n;
    section.b2 *= n;
}

}  // namespace filter
