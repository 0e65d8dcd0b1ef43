/*
 * Runs each stage over the whole block in transposed Direct Form II. Its two delays are kept in
 * locals and written back to state afterwards, so the next call continues from there.
 */
#include "bench/reference/Tdf2Cascade.h"

namespace bench::reference {

void Tdf2Cascade(const Section* sections, float* state, std::int32_t stages,
                 const float* __restrict input, float* __restrict output, std::int32_t frames) {
    const float* __restrict source = input;
    for (std::int32_t s = 0; s < stages; ++s) {
        const float a0 = sections[s].a0;
        const float a1 = sections[s].a1;
        const float a2 = sections[s].a2;
        const float b1 = sections[s].b1;
        const float b2 = sections[s].b2;
        float d1 = state[2 * s];
        float d2 = state[2 * s + 1];
        for (std::int32_t n = 0; n < frames; ++n) {
            const float x = source[n];
            const float y = a0 * x + d1;
            d1 = (a1 * x + d2) - b1 * y;
            d2 = a2 * x - b2 * y;
            output[n] = y;
        }
        state[2 * s] = d1;
        state[2 * s + 1] = d2;
        // Later stages read and overwrite output in place; each sample is read before it is
        // written.
        source = output;
    }
}

}  // namespace bench::reference
