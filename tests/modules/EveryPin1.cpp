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
        struct Row {
            const char* name;
            std::int32_t direction, datatype;
            const char* defaultText;
            const char* extraText;
            void* variable;
        };
        const Row rows[] = {
            {"Signal", DIRECTION_IN, DATATYPE_AUDIO, "0", nullptr, &m_signal},
            {"Choice", DIRECTION_IN, DATATYPE_LIST, "Mid", every_pin::kChoices, &m_choice},
            {"Enable", DIRECTION_IN, DATATYPE_SWITCH, "1", nullptr, &m_enable},
            {"Count", DIRECTION_IN, DATATYPE_WORD32, "7", every_pin::kCountRange, &m_count},
            {"Out Signal", DIRECTION_OUT, DATATYPE_AUDIO, "0", nullptr, &m_outSignal},
            {"Out Values", DIRECTION_OUT, DATATYPE_AUDIO, "0", nullptr, &m_outValues},
        };
        if (index < 0 || index >= static_cast<std::int32_t>(sizeof rows / sizeof rows[0])) {
            return false;
        }
        const Row& row = rows[index];
        info->name = row.name;
        info->direction = row.direction;
        info->datatype = row.datatype;
        info->default_text = row.defaultText;
        info->extra_text = row.extraText;
        info->variable = row.variable;
        return true;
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
        // A host that counts fewer pins leaves some unbound: each output
        // there is, is written.
        const float values[every_pin::kSlots] = {static_cast<float>(m_choice),
                                                 static_cast<float>(m_enable),
                                                 static_cast<float>(m_count), 0.0f};
        const std::uint32_t clock = SampleClock();
        for (std::int32_t i = bufferOffset; i < bufferOffset + sampleFrames; ++i) {
            if (m_outSignal != nullptr) m_outSignal[i] = m_signal != nullptr ? m_signal[i] : 0.0f;
            if (m_outValues != nullptr) {
                m_outValues[i] = values[(clock + static_cast<std::uint32_t>(i - bufferOffset)) %
                                        every_pin::kSlots];
            }
        }
    }

    float* m_signal = nullptr;
    std::int16_t m_choice = 0;  // the widths the frame stores
    std::uint8_t m_enable = 0;
    std::int32_t m_count = 0;
    float* m_outSignal = nullptr;
    float* m_outValues = nullptr;
};

}  // namespace

namespace se_sdk {
SEModule_base* CreateModule(HostCallback hostCallback) {
    return new (std::nothrow) EveryPin1(hostCallback);
}
}  // namespace se_sdk
