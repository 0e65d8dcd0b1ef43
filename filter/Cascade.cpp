#include "filter/Cascade.h"

#include <cstring>

namespace filter {
namespace {

// Exponent field all zero: +-0 or a subnormal number.
inline bool IsZeroOrSubnormal(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & 0x7F800000u) == 0;
}

}  // namespace

void RunCascade(const Section& section, float* x1, float* x2, float* y1, float* y2,
                std::int32_t stages, const float* input, float* output, std::int32_t frames) {
    const double a0 = section.a0;
    const double a1 = section.a1;
    const double a2 = section.a2;
    const double b1 = section.b1;
    const double b2 = section.b2;
    const std::int32_t last = stages - 1;

    for (std::int32_t n = 0; n < frames; ++n) {
        float x = input[n];  // read before the write below: output may be input
        for (std::int32_t s = 0; s < stages; ++s) {
            const double y = (((a2 * x2[s] + a1 * x1[s]) + a0 * x) - b2 * y2[s]) - b1 * y1[s];
            x2[s] = x1[s];
            x1[s] = x;
            y2[s] = y1[s];
            y1[s] = static_cast<float>(y);
            x = y1[s];
        }
        if (IsZeroOrSubnormal(y1[last])) y1[last] = 0.0f;
        output[n] = y1[last];
    }
}

}  // namespace filter
