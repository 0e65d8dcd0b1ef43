/*
 * Wraps a module's PinModel with the module's name for messages. Find resolves a pin by trimmed,
 * case-blind name, then by index. The audio accessors turn the model's pin indices into pointers
 * into the model's pins.
 */
#include "tools/modhost/PinTable.h"

#include "host/Text.h"
#include "tools/modhost/CommandError.h"
#include "tools/modhost/ParseText.h"

namespace tools {

PinTable::PinTable(std::string module, const host::ModuleDescription& description)
    : m_module(std::move(module)), m_moduleIndex(description.moduleIndex), m_model(description) {}

// Only described pins are matched by name, so an undescribed pin is reachable only by its number.
const host::Pin& PinTable::Find(const std::string& ref) const {
    for (const host::Pin& pin : pins()) {
        if (pin.described && SameName(pin.name, ref)) return pin;
    }
    if (const auto number = host::ParseInteger(ref)) {
        // The number is a position in pins(); a negative or too large number falls through to the
        // error.
        if (*number >= 0 && *number < static_cast<std::int64_t>(pins().size())) {
            return pins()[static_cast<std::size_t>(*number)];
        }
    }
    std::string known;
    // The list in the message names every pin, described or not.
    for (const host::Pin& pin : pins()) known += (known.empty() ? "" : ", ") + Quoted(pin.name);
    throw InputError(m_module + " has no pin " + Quoted(host::Trim(ref)) + " (its pins: " + known +
                     "; or give the pin's number)");
}

std::vector<const host::Pin*> PinTable::AudioInputs() const {
    std::vector<const host::Pin*> found;
    // The pointers refer into m_model, which this table owns, so they must not outlive it.
    for (const std::int32_t pin : m_model.audioInputs()) found.push_back(&m_model[pin]);
    return found;
}

std::vector<const host::Pin*> PinTable::SignalInputs() const {
    std::vector<const host::Pin*> found;
    // Only audio inputs whose role in the model is MainInput count.
    for (const std::int32_t pin : m_model.audioInputs()) {
        if (m_model[pin].role == host::PinRole::MainInput) found.push_back(&m_model[pin]);
    }
    return found;
}

std::vector<const host::Pin*> PinTable::AudioOutputs() const {
    std::vector<const host::Pin*> found;
    for (const std::int32_t pin : m_model.audioOutputs()) found.push_back(&m_model[pin]);
    return found;
}

}  // namespace tools
