// Plain loops for the threshold gate's rule, written for the compiler's
// auto-vectoriser: out[n] = in[n] where in[n] >= threshold[n], else +0.0.
// A NaN on either side compares false and gives +0.0, as the rule requires.
// The buffers must not overlap. Plus a byte copy of the same size, the floor
// for any loop that writes the output buffer.
#pragma once

#include <cstdint>

namespace bench::reference {

// The conditional expression: the vectoriser turns it into compare and mask.
void SelectTernary(const float* input, const float* threshold, float* output, std::int32_t frames);

// The same rule on bit patterns: the comparison's all-ones mask ANDed with
// the input's bits.
void SelectMask(const float* input, const float* threshold, float* output, std::int32_t frames);

// std::memcpy of frames floats from input to output.
void CopySamples(const float* input, float* output, std::int32_t frames);

}  // namespace bench::reference
