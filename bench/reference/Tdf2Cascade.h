// A biquad cascade in transposed Direct Form II, single precision,
// stage-major: each stage runs over the whole block, then the next.
//
//   y  = a0·x + d1
//   d1 = a1·x − b1·y + d2
//   d2 = a2·x − b2·y
//
// Per stage s the state is {d1, d2} at state[2·s], state[2·s + 1].
#pragma once

#include <cstdint>

#include "bench/reference/Section.h"

namespace bench::reference {

// Filters `frames` samples of `input` through `stages` sections into
// `output`. `input` and `output` must not overlap.
void Tdf2Cascade(const Section* sections, float* state, std::int32_t stages, const float* input,
                 float* output, std::int32_t frames);

}  // namespace bench::reference
