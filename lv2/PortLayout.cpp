#include "lv2/PortLayout.h"

#include <algorithm>
#include <cctype>

#include "host/Text.h"

namespace lv2 {
namespace {

// Lower-case letters, digits and '_', not starting with a digit.
std::string SymbolOf(const std::string& name) {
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

const ControlProfile* ControlOf(const ModuleProfile* profile, const std::string& name) {
    if (profile == nullptr) return nullptr;
    for (const ControlProfile& control : profile->controls) {
        if (name == control.pin) return &control;
    }
    return nullptr;
}

const host::Choice* FixedChoice(const ModuleProfile* profile, const host::Pin& pin) {
    if (profile == nullptr) return nullptr;
    for (const FixedSetting& fixed : profile->fixed) {
        if (pin.name != fixed.pin) continue;
        for (const host::Choice& choice : pin.choices) {
            if (choice.text == fixed.choice) return &choice;
        }
    }
    return nullptr;
}

void LayOutControl(const host::Pin& pin, Form form, const ModuleProfile* profile, Port& port) {
    port.kind = form == Form::Control ? PortKind::Volts : PortKind::Cv;
    port.unit = Unit::Volts;
    port.range = pin.range.value_or(kSignalRange);
    if (form == Form::Control) {
        if (const ControlProfile* control = ControlOf(profile, pin.name)) {
            port.unit = control->unit;
            port.logarithmic = control->logarithmic;
            port.range = host::VoltRange{control->low, control->high};
        }
    }
    port.defaultValue = std::clamp(pin.defaultVolts, port.range->low, port.range->high);
}

}  // namespace

std::vector<Port> LayOutPorts(const host::PinModel& pins, Form form, const ModuleProfile* profile) {
    std::vector<Port> ports;
    for (const host::Pin& pin : pins.pins()) {
        Port port;
        port.pin = pin.hostIndex;
        port.name = pin.name;
        switch (pin.role) {
            case host::PinRole::MainInput:
                port.kind = PortKind::AudioIn;
                break;
            case host::PinRole::Control:
                LayOutControl(pin, form, profile, port);
                break;
            case host::PinRole::List: {
                if (pin.choices.empty()) break;
                if (const host::Choice* fixed =
                        form == Form::Control ? FixedChoice(profile, pin) : nullptr) {
                    port.kind = PortKind::Fixed;
                    port.choices = {*fixed};
                } else {
                    port.kind = PortKind::Choice;
                    port.choices = pin.choices;
                }
                const auto [low, high] = host::ValueSpan(port.choices);
                port.range = host::VoltRange{static_cast<double>(low), static_cast<double>(high)};
                port.defaultValue =
                    port.kind == PortKind::Fixed ? port.choices.front().value : pin.defaultWord;
                break;
            }
            case host::PinRole::Output:
                if (pin.audio()) port.kind = PortKind::AudioOut;
                break;
            case host::PinRole::Setting:
            case host::PinRole::None:
                break;
        }
        port.symbol = SymbolOf(port.name);
        ports.push_back(port);
    }
    // Symbols are unique: a repeated one gets its pin number.
    for (Port& port : ports) {
        const auto same = std::count_if(ports.begin(), ports.end(), [&](const Port& other) {
            return other.symbol == port.symbol;
        });
        if (same > 1) port.symbol += "_" + std::to_string(port.pin);
    }
    return ports;
}

double ControlValue(const Port& port, float value) {
    if (!(value == value)) return port.defaultValue;  // not a number
    const double v = value;
    if (!port.range) return v;
    return std::clamp(v, port.range->low, port.range->high);
}

}  // namespace lv2
