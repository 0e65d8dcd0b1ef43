/*
 * Accumulates a channel's level sample by sample. Non-finite samples are only counted, while
 * finite ones update the peak, the count of samples beyond full scale and the sum of squares that
 * Rms divides by the number of finite samples.
 */
#include "tools/modhost/LevelMeter.h"

#include <algorithm>
#include <cmath>

namespace tools {

void LevelMeter::Add(float sample) {
    ++m_samples;
    if (!std::isfinite(sample)) {
        ++m_nonFinite;
        return;
    }
    const double magnitude = std::fabs(static_cast<double>(sample));
    if (magnitude > 1.0) ++m_beyond;
    m_peak = std::max(m_peak, magnitude);
    m_energy += magnitude * magnitude;
}

double LevelMeter::Rms() const {
    const std::int64_t finite = m_samples - m_nonFinite;
    return finite > 0 ? std::sqrt(m_energy / static_cast<double>(finite)) : 0.0;
}

}  // namespace tools
