// Tavrel's module: a cascaded resonant filter.
#pragma once

#include <cstdint>

#include "se_sdk/SEModule_base.h"

namespace filter {

class Module : public se_sdk::SEModule_base {
public:
    explicit Module(se_sdk::HostCallback hostCallback);

    bool getModuleProperties(se_sdk::ModuleInfo* info) override;
    bool getPinInfo(std::int32_t index, se_sdk::PinInfo* info) override;

protected:
    float* m_input = nullptr;
    float* m_centerFreq = nullptr;
    float m_prevCenter = 0.0f;
    float* m_bandwidth = nullptr;
    float m_prevBandwidth = 0.0f;
    float* m_output = nullptr;
    float* m_a0In = nullptr;
    float* m_a1In = nullptr;
    float* m_a2In = nullptr;
    float* m_b1In = nullptr;
    float* m_b2In = nullptr;
    std::int32_t m_filterType = 0;
    std::int32_t m_inputMode = 0;
    std::int32_t m_stages = 2;
};

}  // namespace filter
