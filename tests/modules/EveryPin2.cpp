// EveryPin2: EveryPin1's pins on the generation-2 frame, plus a pin of the
// second 32-bit word that only this frame stores (EveryPin.h). This frame
// stores no value itself: every value the outputs show is one the host wrote
// into the module's variables.
#include <cstdint>
#include <initializer_list>
#include <new>

#include "gate/SEModule_base2.h"
#include "tests/modules/EveryPin.h"
#include "tests/modules/EveryPin2Identity.h"
#include "tests/modules/Generation2Export.h"

namespace {

using namespace se_sdk;

class EveryPin2 : public gate::SEModule_base2 {
public:
    using SEModule_base2::SEModule_base2;

    bool getPinInfo(std::int32_t index, gate::PinInfo* info) override {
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
            {"Wide", DIRECTION_IN, DATATYPE_WORD32B, "11", every_pin::kWideRange, &m_wide},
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
        SEModule_base2::Open();
        SelectProcessRoutine(&EveryPin2::Process);
    }

    // Out Values moves with the clock and Out Signal may follow a streaming
    // Signal: both are reported streaming, which a host never lets sleep.
    void OnPinChange(gate::SEPin*) override {
        const auto clock = static_cast<std::uint32_t>(CallHost(SEHOST_SAMPLE_CLOCK));
        for (const std::int32_t pin : {every_pin::kOutSignal, every_pin::kOutValues}) {
            if (pin < getPinCount()) getPin(pin)->SendStatusChange(clock, PIN_STATUS_STREAMING);
        }
    }

private:
    static void SE_CDECL Process(void* object, std::int32_t bufferOffset,
                                 std::int32_t sampleFrames) noexcept {
        EveryPin2* self = static_cast<EveryPin2*>(FromObject(object));
        // A host that counts fewer pins leaves some unbound: each output
        // there is, is written.
        const float values[every_pin::kSlots] = {
            static_cast<float>(self->m_choice), static_cast<float>(self->m_enable),
            static_cast<float>(self->m_count), static_cast<float>(self->m_wide)};
        const auto clock = static_cast<std::uint32_t>(self->CallHost(SEHOST_SAMPLE_CLOCK));
        for (std::int32_t i = bufferOffset; i < bufferOffset + sampleFrames; ++i) {
            if (self->m_outSignal != nullptr) {
                self->m_outSignal[i] = self->m_signal != nullptr ? self->m_signal[i] : 0.0f;
            }
            if (self->m_outValues != nullptr) {
                self->m_outValues[i] =
                    values[(clock + static_cast<std::uint32_t>(i - bufferOffset)) %
                           every_pin::kSlots];
            }
        }
    }

    float* m_signal = nullptr;
    std::int16_t m_choice = 0;  // the widths the generation-1 frame stores
    std::uint8_t m_enable = 0;
    std::int32_t m_count = 0;
    std::int32_t m_wide = 0;
    float* m_outSignal = nullptr;
    float* m_outValues = nullptr;
};

const char kName[] = EVERYPIN2_NAME;
const char kId[] = EVERYPIN2_ID;
const char kAbout[] = EVERYPIN2_ABOUT;

}  // namespace

extern "C" {

TEST_MODULE_EXPORT std::int32_t SE_CDECL getModuleProperties(std::int32_t index,
                                                             ModuleInfo* info) noexcept {
    if (info == nullptr) return 0;
    info->version = gate::kGeneration2Version;
    if (index != 0) return 0;
    info->name = kName;
    info->id = kId;
    info->about = kAbout;
    return 1;
}

TEST_MODULE_EXPORT gate::ModuleRecord* SE_CDECL makeModule(std::int32_t index, std::int32_t kind,
                                                           gate::HostCallback hostCallback,
                                                           gate::HostWord hostData) noexcept {
    if (index != 0 || kind != 1) return nullptr;
    auto* module = new (std::nothrow) EveryPin2(hostCallback, hostData);
    return module != nullptr ? module->getRecord() : nullptr;
}

}  // extern "C"
