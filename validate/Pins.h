// How the validator reads a module's pins from its description: inputs and
// outputs, audio and list pins, the main signal input, and the values a
// host may send: each audio input's default (its default text in volts) and
// stated range, each list pin's choices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/Description.h"

namespace validate {

struct PinRole {
    std::int32_t hostIndex = 0;
    std::string name;
    std::int32_t datatype = 0;
    bool output = false;  // direction out; every other direction is read as an input
    bool audio = false;
    // Audio: the default text as a sample (volts / 10; 0 without one), and the
    // range the extra text states ("high,low,...", volts), as samples.
    float defaultSample = 0.0f;
    bool hasRange = false;
    float low = 0.0f;
    float high = 0.0f;
    // List: the values the choices stand for, and the default text's value.
    std::vector<std::int32_t> listValues;
    std::int32_t defaultValue = 0;
};

struct PinRoles {
    std::int32_t pinCount = 0;
    std::vector<PinRole> pins;              // by host index
    std::int32_t mainInput = -1;            // the first audio input: the signal
    std::vector<std::int32_t> inputs;       // every pin that is not an output
    std::vector<std::int32_t> audioInputs;  // the main input first
    std::vector<std::int32_t> settings;     // audio inputs other than the main one
    std::vector<std::int32_t> audioOutputs;
    std::vector<std::int32_t> lists;  // list inputs

    const PinRole& operator[](std::int32_t pin) const {
        return pins[static_cast<std::size_t>(pin)];
    }
};

PinRoles ReadPinRoles(const host::ModuleDescription& description);

// A list pin's choices, comma-separated, numbered from 0 in order unless an
// entry reads "text=number". False when the text holds no choice or a
// malformed number.
bool ParseListValues(const std::string& text, std::vector<std::int32_t>* values);
// A whole decimal number ("1000", "-2.5", "1e3"); false otherwise.
bool ParseNumber(const std::string& text, double* value);

}  // namespace validate
