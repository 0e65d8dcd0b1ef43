// What one output channel of a render held: peak and RMS of its finite
// samples, how many samples were not finite (NaN or infinite), and how many
// lay beyond full scale, where an integer encoding clips them.
#pragma once

#include <cstdint>

namespace tools {

class LevelMeter {
public:
    void Add(float sample);

    std::int64_t samples() const { return m_samples; }
    std::int64_t nonFinite() const { return m_nonFinite; }
    std::int64_t beyondFullScale() const { return m_beyond; }
    double peak() const { return m_peak; }  // of the finite samples
    double Rms() const;                     // of the finite samples; 0 when there are none

private:
    std::int64_t m_samples = 0;
    std::int64_t m_nonFinite = 0;
    std::int64_t m_beyond = 0;
    double m_peak = 0.0;
    double m_energy = 0.0;
};

}  // namespace tools
