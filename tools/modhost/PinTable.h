// The pins of a module as the host numbers them, found by name or number.
//
// Names are matched with surrounding blanks trimmed and without regard to
// ASCII case, so "output" finds a pin the module calls "  Output". A number
// is the host's pin index (as `modhost info` lists it); names win over
// numbers, so a pin called "2" is found by its name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/Description.h"
#include "host/PinModel.h"

namespace tools {

class PinTable {
public:
    // `module` names the plug-in in messages.
    PinTable(std::string module, const host::ModuleDescription& description);

    const host::PinModel& model() const { return m_model; }
    const std::vector<host::Pin>& pins() const { return m_model.pins(); }
    const host::Pin& at(std::int32_t index) const {
        return m_model.pins().at(static_cast<std::size_t>(index));
    }
    const std::string& module() const { return m_module; }
    // Which module of its library the pins belong to.
    std::int32_t moduleIndex() const { return m_moduleIndex; }

    // The pin `ref` names; throws an input error listing the pins when none does.
    const host::Pin& Find(const std::string& ref) const;
    // Makes the audio inputs named in `signals` the ones that carry signals,
    // as the module's profile says (host::PinModel::ApplySignals).
    void ApplySignals(const std::vector<std::string>& signals) { m_model.ApplySignals(signals); }

    // Audio pins by direction, in pin order.
    std::vector<const host::Pin*> AudioInputs() const;
    // The audio inputs that carry signals, in pin order: the first audio
    // input, or those the profile names.
    std::vector<const host::Pin*> SignalInputs() const;
    std::vector<const host::Pin*> AudioOutputs() const;

private:
    std::string m_module;
    std::int32_t m_moduleIndex = 0;
    host::PinModel m_model;
};

}  // namespace tools
