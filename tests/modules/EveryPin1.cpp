// EveryPin1: one input pin of every datatype the generation-1 frame stores,
// each value shown on an output (EveryPin.h).
#include <cstdint>
#include <initializer_list>
#include <new>

#include "se_sdk/SEModule_base.h"
#include "tests/modules/EveryPin.h"
#include "tests/modules/EveryPin1Identity.h"

namespace {

using namespace se_sdk;

class EveryPin1 : public SEModule_base {
public:
    using SEModule_base::SEModule_base;

    bool getModuleProperties(ModuleInfo* info) override {
        info->name = EVERYPIN1_NAME;
        info->id = EVERYPIN1_ID;
        info->about = EVERYPIN1_ABOUT;
        return true;
    }

    bool getPinInfo(std::int32_t index, PinInfo* info) override {
        return every_pin::DescribePin(index, every_pin::kWide, m_pins, info);
    }

    void Open() override {
        m_processFunction = static_cast<ProcessFunction>(&EveryPin1::Process);
        SEModule_base::Open();
    }

    // Out Values moves with the clock and Out Signal may follow a streaming
    // Signal: both are reported streaming, which a host never lets sleep.
    void OnPinChange(SEPin*) override {
        for (const std::int32_t pin : {every_pin::kOutSignal, every_pin::kOutValues}) {
            if (pin < getPinCount()) {
                getPin(pin)->SendStatusChange(SampleClock(), PIN_STATUS_STREAMING);
            }
        }
    }

private:
    void Process(std::int32_t bufferOffset, std::int32_t sampleFrames) {
        every_pin::Play(m_pins, SampleClock(), bufferOffset, sampleFrames);
    }

    every_pin::Variables m_pins;
};

}  // namespace

namespace se_sdk {
SEModule_base* CreateModule(HostCallback hostCallback) {
    return new (std::nothrow) EveryPin1(hostCallback);
}
}  // namespace se_sdk
