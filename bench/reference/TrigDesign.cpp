/*
 * Clamps frequency and bandwidth, then forms w, sin, cos and alpha. It builds one of four
 * unnormalised sections and scales all five coefficients by 1/(1 + alpha).
 */
#include "bench/reference/TrigDesign.h"

#include <cmath>

namespace bench::reference {

void TrigDesign(const DesignSetting& setting, float frequency, float bandwidth, Section* section) {
    // Because !(x > 0) is also true for NaN, a NaN or non-positive frequency becomes 1e-6 Hz.
    if (!(frequency > 0.0f)) {
        frequency = 1e-6f;
    } else if (frequency >= setting.nyquist) {
        frequency = setting.nyquist - 1.0f;
    }
    if (!(bandwidth > 0.0f)) {
        bandwidth = 1e-6f;
    } else if (bandwidth > 20.0f) {
        bandwidth = 20.0f;
    }

    const float w = frequency * setting.freqScale;
    const float s = std::sin(w);
    const float c = std::cos(w);
    float k = s != 0.0f ? std::log(2.0f) * 0.5f * bandwidth * w / s : 0.0f;
    // Holding k at 85 keeps sinh(k), about 4e36, below the float maximum of about 3.4e38.
    if (k > 85.0f) k = 85.0f;
    const float alpha = s != 0.0f ? s * std::sinh(k) : 0.0f;

    Section out;
    switch (setting.filterType) {
        case 0:
            out = {(1.0f - c) * 0.5f, 1.0f - c, (1.0f - c) * 0.5f, -2.0f * c, 1.0f - alpha};
            break;
        case 1:
            out = {(1.0f + c) * 0.5f, -1.0f - c, (1.0f + c) * 0.5f, -2.0f * c, 1.0f - alpha};
            break;
        case 2:
            out = {alpha, 0.0f, -alpha, -2.0f * c, 1.0f - alpha};
            break;
        case 3:
            out = {1.0f, -2.0f * c, 1.0f, -2.0f * c, 1.0f - alpha};
            break;
        default:
            return;
    }
    // For example, alpha = 1 gives n = 0.5, which halves every coefficient so that the
    // denominator's leading term becomes 1.
    const float n = 1.0f / (1.0f + alpha);
    section->a0 = out.a0 * n;
    section->a1 = out.a1 * n;
    section->a2 = out.a2 * n;
    section->b1 = out.b1 * n;
    section->b2 = out.b2 * n;
}

}  // namespace bench::reference
