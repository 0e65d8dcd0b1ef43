// Independent double-precision references for the filter tests: the cookbook
// section with exact or supplied trigonometry, its frequency response, and a
// stage-by-stage cascade written separately from the one under test.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "tests/support/Bits.h"

namespace filter_test {

struct Biquad {
    double a0 = 0, a1 = 0, a2 = 0, b1 = 0, b2 = 0;
};

// The cookbook section for `type` (0 LP, 1 HP, 2 BP, 3 notch) from the sine
// and cosine of w0 and the sinh of ln2/2 * BW * w0 / sin w0.
inline Biquad CookbookSection(int type, double s, double c, double sinhK) {
    const double alpha = s * sinhK;
    Biquad q;
    switch (type) {
        case 0:
            q = {(1 - c) / 2, 1 - c, (1 - c) / 2, -2 * c, 1 - alpha};
            break;
        case 1:
            q = {(1 + c) / 2, -1 - c, (1 + c) / 2, -2 * c, 1 - alpha};
            break;
        case 2:
            q = {alpha, 0, -alpha, -2 * c, 1 - alpha};
            break;
        default:
            q = {1, -2 * c, 1, -2 * c, 1 - alpha};
            break;
    }
    const double n = 1 / (1 + alpha);
    return {q.a0 * n, q.a1 * n, q.a2 * n, q.b1 * n, q.b2 * n};
}

inline constexpr double kPi = 3.14159265358979323846;

// The section with exact trigonometry.
inline Biquad ExactSection(int type, double frequency, double octaves, double sampleRate) {
    const double w = 2 * kPi * frequency / sampleRate;
    const double s = std::sin(w);
    return CookbookSection(type, s, std::cos(w), std::sinh(std::log(2.0) / 2 * octaves * w / s));
}

// |H(e^jw)| of `stages` sections in series.
inline double Magnitude(const Biquad& q, double w, int stages) {
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> h = (q.a0 + q.a1 * z1 + q.a2 * z2) / (1.0 + q.b1 * z1 + q.b2 * z2);
    return std::pow(std::abs(h), stages);
}

// |sum h[n] e^-jwn|: the measured response of an impulse response.
inline double MeasuredMagnitude(const std::vector<float>& impulseResponse, double w) {
    std::complex<double> sum = 0;
    for (std::size_t n = 0; n < impulseResponse.size(); ++n) {
        sum +=
            static_cast<double>(impulseResponse[n]) * std::polar(1.0, -w * static_cast<double>(n));
    }
    return std::abs(sum);
}

inline double Decibels(double magnitude) { return 20 * std::log10(magnitude); }

// The cascade as a chain of whole-block passes: stage s filters the entire
// block before stage s+1 sees it. Coefficients are floats as the module
// holds them; each output is formed in double in the stated order and
// rounded once; the last stage's zero or subnormal outputs become +0.0.
struct ReferenceCascade {
    float a0 = 0, a1 = 0, a2 = 0, b1 = 0, b2 = 0;
    float x1[8] = {}, x2[8] = {}, y1[8] = {}, y2[8] = {};

    std::vector<float> Run(std::vector<float> signal, int stages) {
        for (int s = 0; s < stages; ++s) {
            const bool last = s == stages - 1;
            for (float& v : signal) {
                const double y = ((((double)a2 * x2[s] + (double)a1 * x1[s]) + (double)a0 * v) -
                                  (double)b2 * y2[s]) -
                                 (double)b1 * y1[s];
                float out = static_cast<float>(y);
                if (last && std::fpclassify(out) != FP_NORMAL && std::isfinite(out)) out = 0.0f;
                x2[s] = x1[s];
                x1[s] = v;
                y2[s] = y1[s];
                y1[s] = out;
                v = out;
            }
        }
        return signal;
    }
};

using test_support::Bits;

}  // namespace filter_test
