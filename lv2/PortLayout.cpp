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

}  // namespace

std::vector<Port> LayOutPorts(const host::PinModel& pins, Form form) {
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
                port.kind = form == Form::Control ? PortKind::Volts : PortKind::Cv;
                port.defaultValue = pin.defaultVolts;
                port.range = pin.range;
                break;
            case host::PinRole::List:
                if (pin.choices.empty()) break;
                port.kind = PortKind::Choice;
                port.choices = pin.choices;
                port.defaultValue = pin.defaultWord;
                {
                    const auto [low, high] =
                        std::minmax_element(pin.choices.begin(), pin.choices.end(),
                                            [](const host::Choice& a, const host::Choice& b) {
                                                return a.value < b.value;
                                            });
                    port.range = host::VoltRange{static_cast<double>(low->value),
                                                 static_cast<double>(high->value)};
                }
                break;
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

}  // namespace lv2
