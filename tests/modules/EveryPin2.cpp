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
        return every_pin::DescribePin(index, every_pin::kWide + 1, m_pins, info);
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
        const auto clock = static_cast<std::uint32_t>(self->CallHost(SEHOST_SAMPLE_CLOCK));
        every_pin::Play(self->m_pins, clock, bufferOffset, sampleFrames);
    }

    every_pin::Variables m_pins;
};

const char kName[] = EVERYPIN2_NAME;
const char kId[] = EVERYPIN2_ID;
const char kAbout[] = EVERYPIN2_ABOUT;

}  // namespace

extern "C" {

TEST_MODULE_EXPORT std::int32_t SE_CDECL getModuleProperties(std::int32_t index,
                                                             ModuleInfo* info) noexcept {
    if (info == nullptr) return 0;
    info->version = se_sdk2::kGeneration2Version;
    if (index != 0) return 0;
    info->name = kName;
    info->id = kId;
    info->about = kAbout;
    return 1;
}

TEST_MODULE_EXPORT se_sdk2::ModuleRecord* SE_CDECL makeModule(std::int32_t index, std::int32_t kind,
                                                           se_sdk2::HostCallback hostCallback,
                                                           se_sdk2::HostWord hostData) noexcept {
    if (index != 0 || kind != 1) return nullptr;
    auto* module = new (std::nothrow) EveryPin2(hostCallback, hostData);
    return module != nullptr ? module->getRecord() : nullptr;
}

}  // extern "C"
