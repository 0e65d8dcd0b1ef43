// The classic embedded form of a biquad cascade: Direct Form I, single
// precision, stage-major. Each stage runs over the whole block before the
// next one starts; stage 0 reads the input buffer, every stage writes the
// output buffer and the later stages filter it in place.
//
// Per stage s the state is {x1, x2, y1, y2} at state[4·s .. 4·s + 3]; the
// coefficients are one Section per stage (the same section repeated gives the
// plug-in's cascade).
#pragma once

#include <cstdint>

#include "bench/reference/Section.h"

namespace bench::reference {

// Filters `frames` samples of `input` through `stages` sections into
// `output`. `input` and `output` must not overlap.
void Df1Cascade(const Section* sections, float* state, std::int32_t stages, const float* input,
                float* output, std::int32_t frames);

}  // namespace bench::reference
