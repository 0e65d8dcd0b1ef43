#include "tools/modhost/PinTable.h"

#include "se_sdk/ModuleRecord.h"
#include "se_sdk/PinCodes.h"
#include "tools/modhost/CommandError.h"
#include "tools/modhost/ParseText.h"

namespace tools {

PinTable::PinTable(std::string module, const std::vector<host::PinDescription>& pins,
                   std::int32_t pinCount)
    : m_module(std::move(module)) {
    for (std::int32_t i = 0; i < pinCount; ++i) {
        PinRef pin;
        pin.index = i;
        pin.description = host::ForHostPin(pins, i);
        if (pin.description != nullptr) {
            pin.name = Trim(pin.description->name);
            pin.input = pin.description->direction == se_sdk::DIRECTION_IN ||
                        pin.description->direction == se_sdk::DIRECTION_PARAMETER;
            pin.output = pin.description->direction == se_sdk::DIRECTION_OUT;
            pin.audio = pin.description->datatype == se_sdk::DATATYPE_AUDIO;
        }
        if (pin.name.empty()) pin.name = "pin " + std::to_string(i);
        m_pins.push_back(pin);
    }
}

const PinRef& PinTable::Find(const std::string& ref) const {
    for (const PinRef& pin : m_pins) {
        if (pin.description != nullptr && SameName(pin.description->name, ref)) return pin;
    }
    if (const auto number = ParseInteger(ref)) {
        if (*number >= 0 && *number < static_cast<std::int64_t>(m_pins.size())) {
            return m_pins[static_cast<std::size_t>(*number)];
        }
    }
    std::string known;
    for (const PinRef& pin : m_pins) known += (known.empty() ? "" : ", ") + Quoted(pin.name);
    throw InputError(m_module + " has no pin " + Quoted(Trim(ref)) + " (its pins: " + known +
                     "; or give the pin's number)");
}

std::vector<const PinRef*> PinTable::AudioInputs() const {
    std::vector<const PinRef*> found;
    for (const PinRef& pin : m_pins) {
        if (pin.audio && pin.input) found.push_back(&pin);
    }
    return found;
}

std::vector<const PinRef*> PinTable::AudioOutputs() const {
    std::vector<const PinRef*> found;
    for (const PinRef& pin : m_pins) {
        if (pin.audio && pin.output) found.push_back(&pin);
    }
    return found;
}

}  // namespace tools
