// The five coefficients of one second-order section, shared by every stage
// of the cascade. Transfer function, with the feedback coefficients
// subtracted:
//
//   H(z) = (a0 + a1 z^-1 + a2 z^-2) / (1 + b1 z^-1 + b2 z^-2)
#pragma once

namespace filter {

struct Section {
    float a0 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
};

}  // namespace filter
