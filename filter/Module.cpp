#include "filter/Module.h"

#include <new>

namespace filter {

Module::Module(se_sdk::HostCallback hostCallback) : SEModule_base(hostCallback) {}

bool Module::getModuleProperties(se_sdk::ModuleInfo* info) {
    info->name = "Tavrel";
    info->id = "corvick Tavrel";
    info->about =
        "TavrelV1.1.1\n(c) corvick. All rights reserved.\nhttps://corvick.example.com\n"
        "modules@corvick.example.com";
    return true;
}

bool Module::getPinInfo(std::int32_t index, se_sdk::PinInfo* info) {
    struct Row {
        const char* name;
        std::int32_t direction;
        std::int32_t datatype;
        const char* defaultText;
        const char* extraText;
    };
    static const Row rows[12] = {
        {"Input", 0, 5, "0", nullptr},
        {"Center Freq", 0, 5, "1000", "20000,0,20000,0"},
        {"Bandwidth", 0, 5, "3", "20,0,20,0"},
        {"Filter Type", 0, 0, "0", "LP,HP,BP,Notch,Custom"},
        {"a0", 0, 5, "0", nullptr},
        {"a1", 0, 5, "0", nullptr},
        {"a2", 0, 5, "0", nullptr},
        {"b1", 0, 5, "0", nullptr},
        {"b2", 0, 5, "0", nullptr},
        {"  Output", 1, 5, "0", nullptr},
        {"Input Mode", 3, 0, "0", "Hz/Octave,SE 0 - 10 volts"},
        {"Filter Stages", 3, 0, "2", "2=2,3=3,4=4,5=5,6=6,7=7,8=8"},
    };
    void* const variables[12] = {&m_input, &m_centerFreq, &m_bandwidth, &m_filterType,
                                 &m_a0In,  &m_a1In,       &m_a2In,      &m_b1In,
                                 &m_b2In,  &m_output,     &m_inputMode, &m_stages};
    if (static_cast<std::uint32_t>(index) >= 12) return false;
    const Row& row = rows[index];
    info->variable = variables[index];
    info->direction = row.direction;
    info->datatype = row.datatype;
    info->name = row.name;
    info->default_text = row.defaultText;
    if (row.extraText != nullptr) info->extra_text = row.extraText;
    return true;
}

}  // namespace filter

namespace se_sdk {
SEModule_base* CreateModule(HostCallback hostCallback) {
    return new (std::nothrow) filter::Module(hostCallback);
}
}  // namespace se_sdk
