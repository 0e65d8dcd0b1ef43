// What a pin's description texts mean to the host: the choices of a list
// pin, the range an audio pin declares, and the sample a voltage stands for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/Description.h"

namespace host {

// Volts to the sample an audio buffer holds (1.0 is 10 V).
inline float VoltsToSample(double volts) { return static_cast<float>(volts / 10.0); }

// One entry of a list pin's choices: "text" numbered in order from 0, or "text=value".
struct Choice {
    std::string text;
    std::int32_t value = 0;
};
std::vector<Choice> ParseChoices(const std::string& extraText);

// The range an audio pin declares in its extra text (its first two numbers,
// either way round), if it declares one.
struct VoltRange {
    double low = 0.0, high = 0.0;
};
std::optional<VoltRange> DeclaredRange(const PinDescription& pin);

}  // namespace host
