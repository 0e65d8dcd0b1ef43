// What the plug-ins say of a module beyond its own description, for the
// modules this project knows: the standard class a workstation files it
// under, how each audio-rate control is offered in the control form (its
// unit, scale and range), the settings the control form holds fixed so that
// every unit it states stays true, and the presets it ships. A module
// without a profile is offered as its description alone allows: controls in
// volts over their declared range (or a signal's whole range, -10 V to
// +10 V), no presets, the plain class.
//
// Pins are named as the module names them (trimmed), so a profile reads as
// the module's own pin table does.
#pragma once

#include <string>
#include <vector>

namespace lv2 {

enum class Unit : int {
    None,     // a number without a unit (a coefficient)
    Volts,    // the pin's own volts (a sample of 1.0 is 10 V)
    Hertz,    // the pin's volts read as hertz
    Octaves,  // the pin's volts read as octaves
};

struct ControlProfile {
    const char* pin;
    Unit unit;
    bool logarithmic;
    double low, high;  // what the control form offers; values beyond go to the nearer end
};

// A list pin the control form holds at one choice, offering no control for it.
struct FixedSetting {
    const char* pin;
    const char* choice;  // the choice's text
};

struct PresetValue {
    const char* pin;
    double value;  // volts, or a list pin's choice value
};

struct Preset {
    const char* symbol;  // a URI fragment: letters, digits and '-'
    const char* label;
    std::vector<PresetValue> values;  // pins not named keep their defaults
};

struct ModuleProfile {
    const char* id;           // the module's identifier
    const char* pluginClass;  // a class of the standard's core vocabulary, "FilterPlugin"
    std::vector<ControlProfile> controls;
    std::vector<FixedSetting> fixed;
    std::vector<Preset> presets;
};

// The profile of the module with identifier `id` (trimmed), or null.
const ModuleProfile* ProfileOf(const std::string& id);

}  // namespace lv2
