// A test-only Module that exposes its fields, made through the host
// emulator from entries linked into the test, so the tests drive it exactly
// as the plug-in is driven and still read what the pins do not show.
#pragma once

#include <memory>

#include "filter/Module.h"
#include "host/Host.h"

namespace filter_test {

class ModuleProbe : public filter::Module {
public:
    using Module::Module;
    using Module::m_a0;
    using Module::m_a1;
    using Module::m_a2;
    using Module::m_b1;
    using Module::m_b2;
    using Module::m_bandwidth;
    using Module::m_centerFreq;
    using Module::m_filterType;
    using Module::m_freqScale;
    using Module::m_inputMode;
    using Module::m_nyquist;
    using Module::m_prevBandwidth;
    using Module::m_prevCenter;
    using Module::m_prevFilterType;
    using Module::m_sampleRate;
    using Module::m_sleepCount;
    using Module::m_stages;
    using Module::m_x1;
    using Module::m_x2;
    using Module::m_y1;
    using Module::m_y2;
    using SEModule_base::m_processFunction;

    filter::Section Coefficients() const { return {m_a0, m_a1, m_a2, m_b1, m_b2}; }
    void SetCoefficients(const filter::Section& s) {
        m_a0 = s.a0;
        m_a1 = s.a1;
        m_a2 = s.a2;
        m_b1 = s.b1;
        m_b2 = s.b2;
    }
    bool Runs(void (Module::*routine)(std::int32_t, std::int32_t)) const {
        return m_processFunction == static_cast<ProcessFunction>(routine);
    }
};

extern "C" inline se_sdk::ModuleRecord* SE_CDECL MakeModuleProbe(
    se_sdk::HostCallback callback) noexcept {
    auto* module = new (std::nothrow) ModuleProbe(callback);
    return module != nullptr ? module->getRecord() : nullptr;
}

inline const host::Plugin& ProbePlugin() {
    static const host::Plugin plugin(host::Entries{host::Generation::One, &MakeModuleProbe});
    return plugin;
}

inline ModuleProbe& ProbeOf(const host::Instance& instance) {
    auto* base = static_cast<se_sdk::SEModule_base*>(instance.record1()->object);
    return static_cast<ModuleProbe&>(*base);
}

}  // namespace filter_test
