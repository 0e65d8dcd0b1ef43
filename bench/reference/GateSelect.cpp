/*
 * Three kernels over plain arrays: two apply the gate rule, one with a conditional and one by
 * masking the sample's bit pattern, and the third copies the bytes alone.
 */
#include "bench/reference/GateSelect.h"

#include <cstring>

namespace bench::reference {

void SelectTernary(const float* __restrict input, const float* __restrict threshold,
                   float* __restrict output, std::int32_t frames) {
    for (std::int32_t n = 0; n < frames; ++n) {
        const float x = input[n];
        output[n] = x >= threshold[n] ? x : 0.0f;
    }
}

void SelectMask(const float* __restrict input, const float* __restrict threshold,
                float* __restrict output, std::int32_t frames) {
    for (std::int32_t n = 0; n < frames; ++n) {
        const float x = input[n];
        std::uint32_t bits;
        // memcpy moves the float's bits into an integer without breaking aliasing rules.
        std::memcpy(&bits, &x, sizeof bits);
        // The comparison gives 0 or 1. Subtracting 1 from 0u wraps to 0xFFFFFFFF, so the AND keeps
        // every bit of x. Subtracting 0 gives 0, which clears every bit and yields +0.0 whatever
        // the sign of x.
        const std::uint32_t mask = 0u - static_cast<std::uint32_t>(x >= threshold[n]);
        const std::uint32_t gated = bits & mask;
        std::memcpy(&output[n], &gated, sizeof gated);
    }
}

void CopySamples(const float* input, float* output, std::int32_t frames) {
    std::memcpy(output, input, static_cast<std::size_t>(frames) * sizeof(float));
}

}  // namespace bench::reference
