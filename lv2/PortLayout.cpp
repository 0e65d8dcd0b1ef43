/*
 * Turns a module's pin model into plug-in ports, one per pin in pin order, each port's kind chosen
 * by the pin's role and shaped by the optional profile, with every symbol derived from the pin's
 * name and made unique. The control forms then append the bypass port, and the stereo form repeats
 * each audio port as a second channel after it. ControlValue and ControlWord bring the floats a
 * host writes back into the range and word the module takes.
 */
#include "lv2/PortLayout.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "host/Text.h"

namespace lv2 {
namespace {

// Lower-case letters, digits and '_', not starting with a digit.
std::string SymbolOf(const std::string& name) {
    // Each run of other characters becomes one '_' and trailing ones go: "Cut-off (Hz)" gives
    // "cut_off_hz", "2nd" gives "pin_2nd", and a name without letters or digits gives "pin_".
    std::string symbol;
    for (char c : host::Trim(name)) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) != 0 && u < 0x80) {
            symbol += static_cast<char>(std::tolower(u));
        } else if (symbol.empty() || symbol.back() != '_') {
            symbol += '_';
        }
    }
    while (!symbol.empty() && symbol.back() == '_') symbol.pop_back();
    if (symbol.empty() || std::isdigit(static_cast<unsigned char>(symbol[0])) != 0) {
        symbol = "pin_" + symbol;
    }
    return symbol;
}

// A signal's whole range: a sample of -1.0 to 1.0.
constexpr host::VoltRange kSignalRange{-10.0, 10.0};
// An integer pin that declares no range: the integers a control port's
// float holds exactly.
constexpr double kExactInteger = 16777216.0;  // 2^24
constexpr host::VoltRange kIntegerRange{-kExactInteger, kExactInteger};

void LayOutControl(const host::Pin& pin, Form form, const host::Profile* profile, Port& port) {
    // The stereo form arrives here already mapped to Control, so only the Cv form makes a CV port,
    // and only the control form reads the profile.
    port.kind = form == Form::Control ? PortKind::Volts : PortKind::Cv;
    port.unit = host::Unit::Volts;
    port.range = pin.range.value_or(kSignalRange);
    if (form == Form::Control && profile != nullptr) {
        if (const host::ControlProfile* control = profile->ControlOf(pin.name)) {
            port.unit = control->unit;
            port.logarithmic = control->logarithmic;
            if (control->range) port.range = control->range;
        }
    }
    // The range is always set by now (the pin's, -10 V to 10 V, or the profile's), so the default
    // is clamped into it.
    port.defaultValue = std::clamp(pin.defaultVolts, port.range->low, port.range->high);
}

// A list, switch or integer pin: its control, or the value the control form
// holds it at.
void LayOutWord(const host::Pin& pin, Form form, const host::Profile* profile, Port& port) {
    // Only the control form holds pins; the held word fixes both ends of the range and the
    // default, and the choice list keeps just the one choice it names, if any.
    const host::HeldPin* held =
        form == Form::Control && profile != nullptr ? profile->HeldOf(pin.name) : nullptr;
    if (held != nullptr) {
        const std::int32_t word = host::HeldWord(*held, pin);
        port.kind = PortKind::Fixed;
        if (const host::Choice* choice = pin.ChoiceOf(word)) port.choices = {*choice};
        port.range = host::VoltRange{static_cast<double>(word), static_cast<double>(word)};
        port.defaultValue = word;
        return;
    }
    if (pin.kind == host::ValueKind::List) {
        // A list with no choices keeps kind None, as does a pin of any other kind.
        if (pin.choices.empty()) return;
        port.kind = PortKind::Choice;
        port.choices = pin.choices;
        const auto [low, high] = host::ValueSpan(port.choices);
        port.range = host::VoltRange{static_cast<double>(low), static_cast<double>(high)};
        port.defaultValue = pin.defaultWord;
    } else if (pin.kind == host::ValueKind::Switch) {
        port.kind = PortKind::Toggle;
        port.range = host::VoltRange{0.0, 1.0};
        port.defaultValue = pin.defaultWord != 0 ? 1.0 : 0.0;
    } else if (pin.kind == host::ValueKind::Integer) {
        port.kind = PortKind::Integer;
        port.range = kIntegerRange;
        if (pin.wordRange) {
            port.range = host::VoltRange{static_cast<double>(pin.wordRange->low),
                                         static_cast<double>(pin.wordRange->high)};
        }
        // The ends are rounded inward and kept within 2^24; an inverted range declared as 30 to 20
        // collapses to 30 to 30, and the default is clamped to 30.
        port.range->low = std::max(std::ceil(port.range->low), -kExactInteger);
        port.range->high = std::min(std::floor(port.range->high), kExactInteger);
        if (port.range->low > port.range->high) port.range->high = port.range->low;
        port.defaultValue =
            std::clamp(static_cast<double>(pin.defaultWord), port.range->low, port.range->high);
    }
}

// `wanted`, or with the lowest number after it that no port's symbol is.
std::string FreeSymbol(const std::vector<Port>& ports, const std::string& wanted) {
    const auto taken = [&](const std::string& symbol) {
        return std::any_of(ports.begin(), ports.end(),
                           [&](const Port& port) { return port.symbol == symbol; });
    };
    std::string symbol = wanted;
    // Suffixes start at 2: with "enabled" taken, "enabled_2" is tried, then "enabled_3".
    for (std::int32_t n = 2; taken(symbol); ++n) symbol = wanted + "_" + std::to_string(n);
    return symbol;
}

}  // namespace

std::vector<Port> LayOutPorts(const host::PinModel& pins, Form form, const host::Profile* profile) {
    // The stereo form offers the pins as the control form does.
    const Form pinForm = form == Form::Stereo ? Form::Control : form;
    // The pins are copied so that applying the profile's signals leaves the caller's model
    // untouched.
    host::PinModel model = pins;
    if (profile != nullptr && profile->signals) model.ApplySignals(*profile->signals);
    std::vector<Port> ports;
    for (const host::Pin& pin : model.pins()) {
        Port port;
        port.pin = pin.hostIndex;
        port.name = pin.name;
        switch (pin.role) {
            case host::PinRole::MainInput:
                port.kind = PortKind::AudioIn;
                break;
            case host::PinRole::Control:
                LayOutControl(pin, pinForm, profile, port);
                break;
            case host::PinRole::List:
            case host::PinRole::Setting:
                LayOutWord(pin, pinForm, profile, port);
                break;
            case host::PinRole::Output:
                if (pin.audio()) port.kind = PortKind::AudioOut;
                break;
            case host::PinRole::None:
                break;
        }
        port.symbol = SymbolOf(port.name);
        ports.push_back(port);
    }
    // Symbols are unique: a repeated one gets its pin number.
    for (Port& port : ports) {
        // The count is taken afresh for each port, after earlier renames, so of a repeated symbol
        // each earlier holder takes its pin number and the last keeps it: pins 3 and 5 both named
        // "Level" give "level_3" and "level".
        const auto same = std::count_if(ports.begin(), ports.end(), [&](const Port& other) {
            return other.symbol == port.symbol;
        });
        if (same > 1) port.symbol += "_" + std::to_string(port.pin);
    }
    if (form == Form::Cv) return ports;
    Port enabled;
    // Its index follows the pins' ports, so port k stays pin k for every pin.
    enabled.pin = static_cast<std::int32_t>(ports.size());
    enabled.kind = PortKind::Enabled;
    enabled.name = "Enabled";
    enabled.symbol = FreeSymbol(ports, "enabled");
    enabled.range = host::VoltRange{0.0, 1.0};
    enabled.defaultValue = 1.0;
    ports.push_back(enabled);
    if (form != Form::Stereo) return ports;
    // The loop walks a snapshot so that it never visits the second-channel ports it appends.
    const std::vector<Port> first = ports;
    for (const Port& port : first) {
        if (port.kind != PortKind::AudioIn && port.kind != PortKind::AudioOut) continue;
        // Indexing by pin assumes each pin's hostIndex is its position among the model's pins;
        // left is finished before push_back, which may move the vector and leave the reference
        // dangling.
        Port& left = ports[static_cast<std::size_t>(port.pin)];
        Port right = port;
        right.pin = static_cast<std::int32_t>(ports.size());
        right.mirrors = port.pin;
        right.name = port.name + " R";
        left.name += " L";
        const std::string symbol = port.symbol;
        // Both channels take the first channel's symbol as their base: "in" becomes "in_l" and
        // "in_r".
        left.symbol = FreeSymbol(ports, symbol + "_l");
        right.symbol = FreeSymbol(ports, symbol + "_r");
        ports.push_back(right);
    }
    return ports;
}

bool HasStereoForm(const host::PinModel& pins, const host::Profile* profile) {
    // The form is judged on the control form's layout, where the bypass port is not an audio port
    // and so does not count.
    const std::vector<Port> ports = LayOutPorts(pins, Form::Control, profile);
    const auto count = [&](PortKind kind) {
        return std::count_if(ports.begin(), ports.end(),
                             [&](const Port& port) { return port.kind == kind; });
    };
    return count(PortKind::AudioIn) == 1 && count(PortKind::AudioOut) == 1;
}

double ControlValue(const Port& port, float value) {
    if (!(value == value)) return port.defaultValue;  // not a number
    const double v = value;
    if (!port.range) return v;
    // The float a host would write there: a value beyond an end the float
    // cannot hold exactly (0.1) glides as that end written by a host does.
    return static_cast<float>(std::clamp(v, port.range->low, port.range->high));
}

std::int32_t ControlWord(const Port& port, float value) {
    // A list port's value goes to its nearest choice before any other check.
    if (port.kind == PortKind::Choice) return host::NearestChoice(port.choices, value);
    // Without a range both ends are 0, so an integer port then reads 0.
    const double low = port.range ? port.range->low : 0.0;
    const double high = port.range ? port.range->high : 0.0;
    if (!(value == value)) return static_cast<std::int32_t>(port.defaultValue);  // not a number
    if (port.kind == PortKind::Toggle || port.kind == PortKind::Enabled) {
        return value >= 0.5f ? 1 : 0;
    }
    // Rounded half away from zero without the maths library: the run calls this.
    const double at = std::clamp(static_cast<double>(value), low, high);
    // Halves round away from zero, so 2.5 gives 3, -2.5 gives -3 and -0.4 gives 0.
    return static_cast<std::int32_t>(at < 0.0 ? at - 0.5 : at + 0.5);
}

}  // namespace lv2
