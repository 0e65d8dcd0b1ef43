// The generation-1 test module (FaultyModule.h): the faults that belong to
// the first frame, where the frame itself writes each value pin's variable.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>

#include "FaultyModule.h"
#include "se_sdk/SEModule_base.h"

namespace validate_test {

// The fault instances made from now on commit (FaultyModule.cpp).
Fault CurrentFault();

namespace {

using se_sdk::SEModule_base;

constexpr std::int32_t kInput = 0;
constexpr std::int32_t kLevel = 1;
constexpr std::int32_t kShape = 2;
constexpr std::int32_t kOutput = 3;

// The generation-1 test module: getPinInfo hands out the addresses of its own members as the pins'
// variables, and Process reads the sample pointers and values from those members, with m_fault
// deciding which fault it commits.
class FaultyModule1 : public SEModule_base {
public:
    // The fault is taken once, at construction, so a later SetFault changes only instances made
    // after it.
    explicit FaultyModule1(se_sdk::HostCallback callback)
        : SEModule_base(callback), m_fault(CurrentFault()) {}

    bool getModuleProperties(se_sdk::ModuleInfo* info) override {
        info->name = "Faulty1";
        info->id = "validate_test Faulty1";
        info->about = "A generation-1 module with one fault chosen by the test";
        return true;
    }

    // Any index outside 0..3, -1 included, is refused with false and leaves `info` as it was.
    bool getPinInfo(std::int32_t index, se_sdk::PinInfo* info) override {
        using namespace se_sdk;
        switch (index) {
            case kInput:
                *info = {&m_in, DIRECTION_IN, DATATYPE_AUDIO, "Input", "0", nullptr, 0, 0};
                return true;
            case kLevel:
                *info = {&m_level, DIRECTION_IN, DATATYPE_WORD32, "Level",
                         m_fault == Fault::DefaultOutsideRange ? "150" : "50", "0,100", 0, 0};
                // A 32-bit value kept in the 16 bits right before Shape's.
                if (m_fault == Fault::VariablesOverlap) info->variable = &m_packed.level;
                return true;
            case kShape:
                *info = {m_fault == Fault::VariablesOverlap ? static_cast<void*>(&m_packed.shape)
                                                            : static_cast<void*>(&m_shape),
                         DIRECTION_IN, DATATYPE_LIST, "Shape", "Linear", "Linear,Hard", 0, 0};
                return true;
            case kOutput:
                *info = {&m_out, DIRECTION_OUT, DATATYPE_AUDIO, "Output", "0", nullptr, 0, 0};
                return true;
            default:
                return false;
        }
    }

    // Process is installed before the base Open runs; m_openLevel is read only after it returns,
    // and LevelReadAtOpen scales by that snapshot alone.
    void Open() override {
        m_processFunction = static_cast<ProcessFunction>(&FaultyModule1::Process);
        SEModule_base::Open();
        m_openLevel = m_level;
        // For example, opened at 88200 Hz the scale is 2.0 and stays so whatever rate follows.
        m_rateScale = m_fault == Fault::RateReadAtOpen1 ? SampleRate() / 44100.0f : 1.0f;
    }

    // The getPinCount guards keep this from touching pins the host did not count; when Input is
    // not streaming, Output is reported as one change and a countdown of one block is armed for
    // Process.
    void OnPinChange(se_sdk::SEPin*) override {
        const bool streaming = kInput < getPinCount() &&
                               getPin(kInput)->m_status == se_sdk::PIN_STATUS_STREAMING;
        if (kOutput < getPinCount()) {
            getPin(kOutput)->SendStatusChange(SampleClock(), streaming
                                                                 ? se_sdk::PIN_STATUS_STREAMING
                                                                 : se_sdk::PIN_STATUS_ONE_CHANGE);
        }
        m_sleeping = !streaming;
        if (m_sleeping) m_count = BlockSize();
    }

private:
    void Process(std::int32_t offset, std::int32_t frames) {
        if (m_in == nullptr || m_out == nullptr) return;
        std::int32_t level = m_level;
        std::int16_t shape = m_shape;
        if (m_fault == Fault::LevelReadAtOpen) level = m_openLevel;
        if (m_fault == Fault::VariablesOverlap) {
            level = m_packed.level;
            shape = m_packed.shape;
        }
        // Level 50 gives 1.0, 100 gives 2.0 and 0 silence; in Hard (shape 1) an input of 0.3 at
        // Level 50 comes out as 0.1.
        const float scale = static_cast<float>(level) / 50.0f * m_rateScale;
        for (std::int32_t n = offset; n < offset + frames; ++n) {
            float y = m_in[n] * scale;
            if (shape == 1) y = std::min(0.1f, std::max(-0.1f, y));
            m_out[n] = y;
        }
        if (!m_sleeping) return;
        // With a block of 64, calls of 40 and 24 frames take the count 64, 24, 0, and the second
        // call asks to sleep.
        m_count -= frames;
        if (m_count <= 0) CallHost(se_sdk::SEHOST_SLEEP);
    }

    Fault m_fault;
    float* m_in = nullptr;
    float* m_out = nullptr;
    std::int32_t m_level = 0;
    std::int16_t m_shape = 0;
    // Read only under VariablesOverlap, where both fields lie next to each other.
    struct {
        std::int16_t level;
        std::int16_t shape;
    } m_packed = {0, 0};
    std::int32_t m_openLevel = 0;
    float m_rateScale = 1.0f;
    bool m_sleeping = false;
    std::int32_t m_count = 0;
};

// With nothrow new a failed allocation answers a null record instead of throwing through the C
// entry.
se_sdk::ModuleRecord* SE_CDECL FaultyMain1(se_sdk::HostCallback callback) noexcept {
    auto* module = new (std::nothrow) FaultyModule1(callback);
    return module != nullptr ? module->getRecord() : nullptr;
}

}  // namespace

host::Entries FaultyEntries1() {
    host::Entries entries;
    entries.generation = host::Generation::One;
    entries.main = &FaultyMain1;
    return entries;
}

}  // namespace validate_test
