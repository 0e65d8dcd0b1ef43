#include "lv2/PortLayout.h"

#include <algorithm>
#include <cctype>

#include "host/Text.h"
#include "se_sdk/ModuleRecord.h"
#include "se_sdk/PinCodes.h"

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

// The value a list pin starts with: the choice its default text names (by
// text or by value), else the first.
std::int32_t DefaultChoice(const host::PinDescription& pin,
                           const std::vector<host::Choice>& choices) {
    const std::string text = host::Trim(pin.defaultText);
    for (const host::Choice& c : choices) {
        if (c.text == text) return c.value;
    }
    if (const auto number = host::ParseInteger(text)) {
        for (const host::Choice& c : choices) {
            if (c.value == *number) return c.value;
        }
    }
    return choices.empty() ? 0 : choices.front().value;
}

}  // namespace

std::vector<Port> LayOutPorts(const std::vector<host::PinDescription>& pins, std::int32_t pinCount,
                              Form form) {
    std::vector<Port> ports;
    bool mainInput = false;
    for (std::int32_t p = 0; p < pinCount; ++p) {
        Port port;
        port.pin = p;
        const host::PinDescription* pin = host::ForHostPin(pins, p);
        if (pin != nullptr) {
            port.name = host::Trim(pin->name);
            const bool input = pin->direction != se_sdk::DIRECTION_OUT;
            if (pin->datatype == se_sdk::DATATYPE_AUDIO && !input) {
                port.kind = PortKind::AudioOut;
            } else if (pin->datatype == se_sdk::DATATYPE_AUDIO && !mainInput) {
                port.kind = PortKind::AudioIn;
                mainInput = true;
            } else if (pin->datatype == se_sdk::DATATYPE_AUDIO) {
                port.kind = form == Form::Control ? PortKind::Volts : PortKind::Cv;
                port.defaultValue = host::ParseNumber(pin->defaultText).value_or(0.0);
                port.range = host::DeclaredRange(*pin);
            } else if (pin->datatype == se_sdk::DATATYPE_LIST && input) {
                port.choices = host::ParseChoices(pin->extraText);
                if (!port.choices.empty()) {
                    port.kind = PortKind::Choice;
                    port.defaultValue = DefaultChoice(*pin, port.choices);
                    const auto [low, high] =
                        std::minmax_element(port.choices.begin(), port.choices.end(),
                                            [](const host::Choice& a, const host::Choice& b) {
                                                return a.value < b.value;
                                            });
                    port.range = host::VoltRange{static_cast<double>(low->value),
                                                 static_cast<double>(high->value)};
                }
            }
        }
        if (port.name.empty()) port.name = "Pin " + std::to_string(p);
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

std::int32_t NearestChoice(const std::vector<host::Choice>& choices, float value) {
    if (choices.empty()) return 0;
    std::int32_t best = choices.front().value;
    if (!(value == value)) return best;  // not a number
    // Measured from within the choices' span: far off (an infinity, 1e30),
    // every distance would round to the same and the first choice would win
    // over the nearest end.
    const auto [low, high] = std::minmax_element(
        choices.begin(), choices.end(),
        [](const host::Choice& a, const host::Choice& b) { return a.value < b.value; });
    const double at = std::clamp(static_cast<double>(value), static_cast<double>(low->value),
                                 static_cast<double>(high->value));
    double bestDistance = -1.0;
    for (const host::Choice& c : choices) {
        const double distance = at - static_cast<double>(c.value);
        const double magnitude = distance < 0.0 ? -distance : distance;
        if (bestDistance < 0.0 || magnitude < bestDistance) {
            best = c.value;
            bestDistance = magnitude;
        }
    }
    return best;
}

}  // namespace lv2
