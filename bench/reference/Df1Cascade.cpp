#include "bench/reference/Df1Cascade.h"

namespace bench::reference {

void Df1Cascade(const Section* sections, float* state, std::int32_t stages,
                const float* __restrict input, float* __restrict output, std::int32_t frames) {
    const float* __restrict source = input;
    for (std::int32_t s = 0; s < stages; ++s) {
        // Coefficients and state live in registers for the whole block.
        const float a0 = sections[s].a0;
        const float a1 = sections[s].a1;
        const float a2 = sections[s].a2;
        const float b1 = sections[s].b1;
        const float b2 = sections[s].b2;
        float* st = state + 4 * s;
        float x1 = st[0];
        float x2 = st[1];
        float y1 = st[2];
        float y2 = st[3];
        for (std::int32_t n = 0; n < frames; ++n) {
            const float x = source[n];
            // The y1 term last: the recursion's critical path is one
            // multiply and one add per sample.
            const float y = a0 * x + a1 * x1 + a2 * x2 - b2 * y2 - b1 * y1;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            output[n] = y;
        }
        st[0] = x1;
        st[1] = x2;
        st[2] = y1;
        st[3] = y2;
        source = output;  // the later stages run in place
    }
}

}  // namespace bench::reference
