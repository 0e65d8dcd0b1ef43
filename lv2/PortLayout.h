// How a module's pins appear as the ports of a plug-in of the open Linux
// plug-in standard, in one of two forms. The bundle's description is written
// from this layout at build time and the wrapper builds the same layout from
// the module at instantiation, so the two cannot drift apart.
//
// Port k is host pin k. The first audio input and every audio output are
// audio ports. Every other audio input is a pin that acts as a control: a
// control port in the Control form, a CV port in the Cv form; either way its
// values are the pin's volts (a sample of 1.0 is 10 V). A list pin is an
// integer control port that holds one of its choices' values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/PinModel.h"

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
    None,      // a pin without a port (kept at its start value)
};

struct Port {
    std::int32_t pin = 0;  // host pin index, which is also the port index
    PortKind kind = PortKind::None;
    std::string symbol;  // unique, a valid port symbol
    std::string name;    // the pin's name, trimmed
    double defaultValue = 0.0;
    std::optional<host::VoltRange> range;  // Volts, Cv and Choice ports
    std::vector<host::Choice> choices;     // Choice ports
};

// The ports of a module with `pins` in `form`.
std::vector<Port> LayOutPorts(const host::PinModel& pins, Form form);

}  // namespace lv2
