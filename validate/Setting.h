// The values a host is likely to give an input that is not the streamed
// signal, other than its default, and how a rig is given one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/PinModel.h"

namespace validate {

class Rig;

// One value an input is set to: a word for a value pin, a held sample for
// an audio input that is not the signal.
struct Setting {
    std::int32_t pin = 0;
    bool audio = false;
    float sample = 0.0f;
    std::int32_t word = 0;
    std::string text;  // as people read it: "7.5 V", "\"Notch\" (2)", "on"
};

// Where in an audio input's declared range its values lie: at its ends, or
// a quarter of the way in from each (where a filter is not at 0 Hz).
enum class RangePoints { Ends, Inside };

// Every list choice, the other switch state, the ends of an integer range,
// two points of an audio input's range (or 2.5 V either side of its default
// where it states none); the default left out.
std::vector<Setting> SettingValues(const host::Pin& role, std::int32_t pin, RangePoints points);

// The values of every input but the signals, pin by pin.
std::vector<Setting> AllSettingValues(const host::PinModel& roles, RangePoints points);

// Gives `rig` the setting from clock `at` on: a value pin a pin change with
// its word, an audio input a constant and a static status.
void Apply(Rig& rig, const Setting& setting, std::uint32_t at);

}  // namespace validate
