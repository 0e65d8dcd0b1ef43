// How a module's pins appear as the ports of a plug-in of the open Linux
// plug-in standard, in one of two forms. The bundle's description is written
// from this layout at build time and the wrapper builds the same layout from
// the module at instantiation, so the two cannot drift apart.
//
// Port k is host pin k. The audio inputs that carry signals (the module's
// profile names them; without, the first audio input) and every audio output
// are audio ports. Every other audio input is a pin that acts as a control: a
// CV port in the Cv form, whose values are the pin's volts (a sample of 1.0
// is 10 V) over its declared range (or -10 V to +10 V), and a control port
// in the Control form, offered as the profile says (unit, scale, range;
// without, like the CV port). The other value inputs are control ports in
// both forms: a list pin an integer enumeration of its choices' values, a
// switch a toggle (0 or 1), an integer pin (a 32-bit word; also a
// host-held pin and any datatype no frame stores, host::ValueKind) an
// integer over its declared range (or the integers a float holds exactly,
// -2^24 to 2^24). In the Control form the profile
// may hold a list, switch or integer pin at one value instead (a Fixed
// port, which the plug-in reads no value from), so that no other port's
// unit changes meaning.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/PinModel.h"
#include "host/Profile.h"

namespace lv2 {

enum class Form : std::int32_t {
    Control = 0,  // for workstations: settings as control ports
    Cv = 1,       // for modular hosts: audio-rate controls as CV ports
    Stereo = 2,   // the control form twice, for a stereo track: one set of controls
};
inline constexpr std::int32_t kFormCount = 3;

enum class PortKind : std::int32_t {
    AudioIn,   // streams into its pin
    AudioOut,  // the pin's samples
    Volts,     // a control port in volts: a one-off change when it changes
    Cv,        // a CV port in volts, sample by sample
    Choice,    // an integer control port holding a list pin's value
    Toggle,    // a toggled control port holding a switch's 0 or 1
    Integer,   // an integer control port holding an integer pin's value
    Fixed,     // a control port the plug-in ignores: its pin is held at one value
    None,      // a pin without a port (kept at its start value)
    Enabled,   // the control forms' bypass switch (lv2:enabled): no pin
};

struct Port {
    // The host pin index, which is also the port index. The ports after the
    // pins (the bypass switch, the stereo form's second channel) have no pin:
    // their own index.
    std::int32_t pin = 0;
    // The stereo form's second channel: the first channel's port it repeats
    // (-1: none, a port of the first channel or of both).
    std::int32_t mirrors = -1;
    PortKind kind = PortKind::None;
    std::string symbol;                    // unique, a valid port symbol
    std::string name;                      // the pin's name, trimmed
    double defaultValue = 0.0;             // within the range
    std::optional<host::VoltRange> range;  // every port but audio ones
    std::vector<host::Choice> choices;     // Choice ports, Fixed ones of a list (the one held)
    host::Unit unit = host::Unit::None;    // Volts and Cv ports
    bool logarithmic = false;              // Volts ports
};

// Whether the port holds a value word (a list's, a switch's or an integer's).
inline bool IsWordPort(PortKind kind) {
    return kind == PortKind::Choice || kind == PortKind::Toggle || kind == PortKind::Integer ||
           kind == PortKind::Fixed;
}

// The ports of a module with `pins` in `form`; `profile` (may be null, else
// checked against the pins) says which audio inputs carry signals and how
// the control form offers the module's controls. The control forms add the
// bypass switch after the pins' ports; the stereo form, the control form's
// ports with its audio input and output as the first channel, then the
// second channel's input and output.
std::vector<Port> LayOutPorts(const host::PinModel& pins, Form form, const host::Profile* profile);
// Whether a module with `pins` has a stereo form: its control form has
// exactly one audio input and one audio output.
bool HasStereoForm(const host::PinModel& pins, const host::Profile* profile);

// A value a host wrote to a Volts port, as the module is given it: NaN is the
// port's default, anything else the float nearest to it within its range.
double ControlValue(const Port& port, float value);
// A value a host wrote to a Choice, Toggle, Integer or Enabled port, as the
// module (or the bypass) is given it: a list's nearest choice, a switch's 1
// from 0.5 up, an integer
// rounded into its range; NaN is the port's default.
std::int32_t ControlWord(const Port& port, float value);

}  // namespace lv2
