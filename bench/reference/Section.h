// One second-order section in the filter's convention, shared by the
// reference kernels:
//   y[n] = a0·x[n] + a1·x[n-1] + a2·x[n-2] − b1·y[n-1] − b2·y[n-2]
//   H(z) = (a0 + a1·z⁻¹ + a2·z⁻²) / (1 + b1·z⁻¹ + b2·z⁻²)
// The feedback coefficients b1 and b2 are subtracted.
#pragma once

namespace bench::reference {

struct Section {
    float a0;
    float a1;
    float a2;
    float b1;
    float b2;
};

inline constexpr int kMaxStages = 8;

}  // namespace bench::reference
