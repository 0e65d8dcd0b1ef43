// How a module's pins appear as the ports of a plug-in of the open Linux
// plug-in standard, in one of two forms. The bundle's description is written
// from this layout at build time and the wrapper builds the same layout from
// the module at instantiation, so the two cannot drift apart.
//
// Port k is host pin k. The first audio input and every audio output are
// audio ports. Every other audio input is a pin that acts as a control: a
// CV port in the Cv form, whose values are the pin's volts (a sample of 1.0
// is 10 V) over its declared range (or -10 V to +10 V), and a control port
// in the Control form, offered as the module's profile says (unit, scale,
// range; without one, like the CV port). A list pin is an integer control
// port that holds one of its choices' values; in the Control form a profile
// may hold it at one choice instead (a Fixed port, which the plug-in reads
// no value from), so that no other port's unit changes meaning.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/PinModel.h"
#include "lv2/ModuleProfile.h"

namespace lv2 {

enum class Form : std::int32_t {
    Control = 0,  // for workstations: settings as control ports
    Cv = 1,       // for modular hosts: audio-rate controls as CV ports
};
inline constexpr std::int32_t kFormCount = 2;

enum class PortKind : std::int32_t {
    AudioIn,   // streams into its pin
    AudioOut,  // the pin's samples
    Volts,     // a control port in volts: a one-off change when it changes
    Cv,        // a CV port in volts, sample by sample
    Choice,    // an integer control port holding a list pin's value
    Fixed,     // an integer control port the plug-in ignores: its list pin is held at one choice
    None,      // a pin without a port (kept at its start value)
};

struct Port {
    std::int32_t pin = 0;  // host pin index, which is also the port index
    PortKind kind = PortKind::None;
    std::string symbol;                    // unique, a valid port symbol
    std::string name;                      // the pin's name, trimmed
    double defaultValue = 0.0;             // within the range
    std::optional<host::VoltRange> range;  // Volts, Cv, Choice and Fixed ports
    std::vector<host::Choice> choices;     // Choice and Fixed ports (Fixed: the one held)
    Unit unit = Unit::None;                // Volts and Cv ports
    bool logarithmic = false;              // Volts ports
};

// The ports of a module with `pins` in `form`; `profile` (may be null) says
// how the control form offers the module's controls.
std::vector<Port> LayOutPorts(const host::PinModel& pins, Form form, const ModuleProfile* profile);

// A value a host wrote to a Volts port, as the module is given it: NaN is the
// port's default, anything else the nearest value of its range.
double ControlValue(const Port& port, float value);

}  // namespace lv2
