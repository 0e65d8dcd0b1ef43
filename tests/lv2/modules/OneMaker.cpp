// A module of a maker with a web address, built twice under two names
// (ONE_MAKER_NAME), so that two bundles of one maker can be validated
// together: a signal passed through.
#include <cstdint>
#include <new>

#include "se_sdk/SEModule_base.h"

namespace {

using namespace se_sdk;

class OneMaker : public SEModule_base {
public:
    using SEModule_base::SEModule_base;

    bool getModuleProperties(ModuleInfo* info) override {
        info->name = ONE_MAKER_NAME;
        info->id = "onemaker " ONE_MAKER_NAME;
        info->about = ONE_MAKER_NAME
            " v1.0\n(c) One Maker. Test module.\n"
            "https://onemaker.example.org\nmodules@onemaker.example.org";
        return true;
    }

    bool getPinInfo(std::int32_t index, PinInfo* info) override {
        if (index < 0 || index > 1) return false;
        info->name = index == 0 ? "In" : "Out";
        info->direction = index == 0 ? DIRECTION_IN : DIRECTION_OUT;
        info->datatype = DATATYPE_AUDIO;
        info->default_text = "0";
        info->extra_text = nullptr;
        info->variable = index == 0 ? &m_in : &m_out;
        return true;
    }

    void Open() override {
        m_processFunction = static_cast<ProcessFunction>(&OneMaker::Process);
        SEModule_base::Open();
    }

private:
    void Process(std::int32_t bufferOffset, std::int32_t sampleFrames) {
        if (m_in == nullptr || m_out == nullptr) return;
        for (std::int32_t i = bufferOffset; i < bufferOffset + sampleFrames; ++i) {
            m_out[i] = m_in[i];
        }
    }

    float* m_in = nullptr;
    float* m_out = nullptr;
};

}  // namespace

namespace se_sdk {
SEModule_base* CreateModule(HostCallback hostCallback) {
    return new (std::nothrow) OneMaker(hostCallback);
}
}  // namespace se_sdk
