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

namespace tools {

struct PinRef {
    std::int32_t index = 0;  // host pin index
    const host::PinDescription* description = nullptr;
    std::string name;    // trimmed, for messages and labels
    bool input = false;  // direction in, or a setting read like one
    bool output = false;
    bool audio = false;  // datatype audio: a sample buffer in volts / 10
};

class PinTable {
public:
    // `module` names the plug-in in messages. The descriptions must outlive the table.
    PinTable(std::string module, const std::vector<host::PinDescription>& pins,
             std::int32_t pinCount);

    const std::vector<PinRef>& pins() const { return m_pins; }
    const PinRef& at(std::int32_t index) const {
        return m_pins.at(static_cast<std::size_t>(index));
    }
    const std::string& module() const { return m_module; }

    // The pin `ref` names; throws an input error listing the pins when none does.
    const PinRef& Find(const std::string& ref) const;
    // Audio pins by direction, in pin order.
    std::vector<const PinRef*> AudioInputs() const;
    std::vector<const PinRef*> AudioOutputs() const;

private:
    std::string m_module;
    std::vector<PinRef> m_pins;
};

}  // namespace tools
