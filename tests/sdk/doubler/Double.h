// Twice each sample.
#pragma once

#include <cstdint>

void Double(const float* in, float* out, std::int32_t count);
