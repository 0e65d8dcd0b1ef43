// The centre frequencies and bandwidths both coefficient designs are timed
// on: 64 settings spread over the audio band (20 Hz to 20 kHz, log-spaced)
// and over 0.1 to 4 octaves, visited in turn so that no design repeats the
// one before it.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

namespace bench {

struct DesignInput {
    float frequency;  // Hz
    float bandwidth;  // octaves
};

inline constexpr std::size_t kDesignInputCount = 64;

inline const std::array<DesignInput, kDesignInputCount> kDesignInputs = [] {
    std::array<DesignInput, kDesignInputCount> inputs{};
    for (std::size_t i = 0; i < kDesignInputCount; ++i) {
        const double position = static_cast<double>(i) / (kDesignInputCount - 1);
        // Step through the band in an order that jumps about: 37 is prime to 64.
        const double spread =
            static_cast<double>((i * 37) % kDesignInputCount) / (kDesignInputCount - 1);
        inputs[i].frequency = static_cast<float>(20.0 * std::pow(1000.0, spread));
        inputs[i].bandwidth = static_cast<float>(0.1 + 3.9 * position);
    }
    return inputs;
}();

}  // namespace bench
