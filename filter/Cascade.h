// The cascade: one second-order section (Section.h) run `stages` times in
// series, each stage with its own direct-form-I history.
//
// Per sample, for stage s = 0 .. stages-1 with x the stage's input (the
// block's sample for stage 0, y1[s-1] as just computed for the others):
//
//   y = (((a2*x2[s] + a1*x1[s]) + a0*x) - b2*y2[s]) - b1*y1[s]
//
// evaluated in exactly that order in double precision and rounded to float
// once, when stored. Then x2[s] = x1[s], x1[s] = x, y2[s] = y1[s], y1[s] = y.
// A last-stage output whose float exponent field is zero (zero or subnormal,
// either sign) is replaced by +0.0 in y1[stages-1] itself; the output sample
// is y1[stages-1]. Only the last stage is flushed.
//
// Histories: x1, x2, y1, y2 each hold kMaxStages floats, stage s at index s;
// they carry across calls and are never cleared here.
#pragma once

#include <cstdint>

#include "filter/Section.h"

namespace filter {

inline constexpr std::int32_t kMinStages = 2;
inline constexpr std::int32_t kMaxStages = 8;

// Runs `frames` samples from `input` through the cascade into `output`.
// `output` may equal `input`. A `stages` outside 1..kMaxStages is held at
// the nearer end; frames <= 0 does nothing. The results are those of the
// rule above bit for bit, whatever order the work is done in and under any
// floating-point mode of the thread. Allocates nothing and calls nothing.
// [audio thread]
void RunCascade(const Section& section, float* x1, float* x2, float* y1, float* y2,
                std::int32_t stages, const float* input, float* output, std::int32_t frames);

}  // namespace filter
