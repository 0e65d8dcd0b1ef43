// TwoModules: a generation-2 library that offers two modules.
//   0 "Scaler" (id "testbench Scaler"): Out = In times Factor, an integer
//     pin ranged 0 to 4 (default 2).
//   1 "Offset" (id "testbench Offset"): Result = Source plus the chosen
//     Level's value ("Zero,One,Two", default One), as a plain number.
// Their pins differ in number, names and kinds, so a host that serves the
// wrong module shows it at once.
#include <cstdint>
#include <new>

#include "gate/SEModule_base2.h"
#include "tests/modules/Generation2Export.h"
#include "tests/modules/TwoModulesIdentity.h"

namespace {

using namespace se_sdk;

// Out follows the one audio input: streaming while it streams; once it is
// still, a single change reported and, a block later, a request to sleep,
// as a host expects of a module whose output then holds still.
class Follower : public gate::SEModule_base2 {
public:
    using SEModule_base2::SEModule_base2;

protected:
    // Forwards the input pin's status to the output at the current sample clock and sets the sleep
    // countdown. A status at or above PIN_STATUS_STREAMING is passed on unchanged and keeps the
    // module awake (-1). Anything lower sends a single change and starts a count of BlockSize()
    // sample frames. A missing input pin counts as static.
    void Report(std::int32_t input, std::int32_t output) {
        const gate::SEPin* in = getPin(input);
        const std::int32_t status = in != nullptr ? in->getStatus() : PIN_STATUS_STATIC;
        const bool streaming = status >= PIN_STATUS_STREAMING;
        if (gate::SEPin* out = getPin(output)) {
            const auto clock = static_cast<std::uint32_t>(CallHost(SEHOST_SAMPLE_CLOCK));
            out->SendStatusChange(clock, streaming ? status : PIN_STATUS_ONE_CHANGE);
        }
        // With a block size of 64, the count runs out at the end of the first 64-frame process
        // call after this, which is the request to sleep a block later.
        m_sleepCount = streaming ? -1 : BlockSize();
    }

    // After each process call: a still module asks to sleep once its count has run out.
    void CountDown(std::int32_t sampleFrames) {
        if (m_sleepCount < 0) return;
        // Stops at zero instead of going below it, so a call of 100 frames against a count of 64
        // gives 0. Once at zero, every later call asks the host to sleep again until Report sets a
        // new count.
        m_sleepCount = m_sleepCount > sampleFrames ? m_sleepCount - sampleFrames : 0;
        if (m_sleepCount == 0) CallHost(SEHOST_SLEEP);
    }

private:
    // Starting at -1 means the module asks for no sleep before its first pin change.
    std::int32_t m_sleepCount = -1;  // -1: streaming, never asleep
};

class Scaler : public Follower {
public:
    using Follower::Follower;

    bool getPinInfo(std::int32_t index, gate::PinInfo* info) override {
        switch (index) {
            case 0:
                Describe(info, "In", DIRECTION_IN, DATATYPE_AUDIO, "0", nullptr, &m_in);
                return true;
            case 1:
                // The pin model reads a range from the two ends in either order, so "4,0" is 0 to
                // 4. The host writes the chosen integer into m_factor.
                Describe(info, "Factor", DIRECTION_IN, DATATYPE_WORD32, "2", "4,0", &m_factor);
                return true;
            case 2:
                Describe(info, "Out", DIRECTION_OUT, DATATYPE_AUDIO, "0", nullptr, &m_out);
                return true;
            default:
                return false;
        }
    }

    void Open() override {
        SEModule_base2::Open();
        SelectProcessRoutine(&Scaler::Process);
    }

    // Any pin change, Factor's as well, re-reports Out from In's status and restarts the
    // countdown.
    void OnPinChange(gate::SEPin*) override { Report(0, 2); }

    // Fills every PinInfo field from its arguments, and Offset uses it as well. The texts passed
    // are string literals, so they outlive the module. The variable field is the address the host
    // writes the pin's value or buffer pointer into.
    static void Describe(gate::PinInfo* info, const char* name, std::int32_t direction,
                         std::int32_t datatype, const char* defaultText, const char* extraText,
                         void* variable) {
        info->name = name;
        info->direction = direction;
        info->datatype = datatype;
        info->default_text = defaultText;
        info->extra_text = extraText;
        info->variable = variable;
    }

private:
    static void SE_CDECL Process(void* object, std::int32_t bufferOffset,
                                 std::int32_t sampleFrames) noexcept {
        auto* self = static_cast<Scaler*>(FromObject(object));
        // Until the host has filled both buffer pointers, nothing is written and the countdown
        // does not move.
        if (self->m_in == nullptr || self->m_out == nullptr) return;
        // The integer factor is turned into a float once per call; with Factor 3, an input sample
        // of 0.5 becomes 1.5.
        const auto factor = static_cast<float>(self->m_factor);
        // Samples are indexed from bufferOffset, so a call with offset 32 and 16 frames writes
        // samples 32 to 47.
        for (std::int32_t i = bufferOffset; i < bufferOffset + sampleFrames; ++i) {
            self->m_out[i] = self->m_in[i] * factor;
        }
        // Counted after the block is written, so the sleep request follows this call's samples.
        self->CountDown(sampleFrames);
    }

    float* m_in = nullptr;
    std::int32_t m_factor = 0;
    float* m_out = nullptr;
};

class Offset : public Follower {
public:
    using Follower::Follower;

    bool getPinInfo(std::int32_t index, gate::PinInfo* info) override {
        switch (index) {
            case 0:
                // A list pin: the host writes the chosen item's value into m_level, and Process
                // adds it as a number. With a value of 2, a Source sample of 0.25 gives 2.25.
                Scaler::Describe(info, "Level", DIRECTION_IN, DATATYPE_LIST, "One", "Zero,One,Two",
                                 &m_level);
                return true;
            case 1:
                Scaler::Describe(info, "Source", DIRECTION_IN, DATATYPE_AUDIO, "0", nullptr,
                                 &m_source);
                return true;
            case 2:
                Scaler::Describe(info, "Result", DIRECTION_OUT, DATATYPE_AUDIO, "0", nullptr,
                                 &m_result);
                return true;
            case 3:
                // Spare is an output whose status no code here reports, and Process only fills it
                // with zeros.
                Scaler::Describe(info, "Spare", DIRECTION_OUT, DATATYPE_AUDIO, "0", nullptr,
                                 &m_spare);
                return true;
            default:
                return false;
        }
    }

    void Open() override {
        SEModule_base2::Open();
        SelectProcessRoutine(&Offset::Process);
    }

    // Level is pin 0 here, so the followed input is Source at 1, and Spare's status is never
    // reported.
    void OnPinChange(gate::SEPin*) override { Report(1, 2); }

private:
    static void SE_CDECL Process(void* object, std::int32_t bufferOffset,
                                 std::int32_t sampleFrames) noexcept {
        auto* self = static_cast<Offset*>(FromObject(object));
        // Spare is not required: the block runs while Spare has no buffer and simply skips it.
        if (self->m_source == nullptr || self->m_result == nullptr) return;
        const auto level = static_cast<float>(self->m_level);
        for (std::int32_t i = bufferOffset; i < bufferOffset + sampleFrames; ++i) {
            self->m_result[i] = self->m_source[i] + level;
            if (self->m_spare != nullptr) self->m_spare[i] = 0.0f;
        }
        self->CountDown(sampleFrames);
    }

    std::int16_t m_level = 0;
    float* m_source = nullptr;
    float* m_result = nullptr;
    float* m_spare = nullptr;
};

// One row per module; its position in kModules is the index that getModuleProperties and
// makeModule take.
struct Entry {
    const char* name;
    const char* id;
    const char* about;
};
const Entry kModules[] = {
    {"Scaler", TWOMODULES_MAKER " Scaler", TWOMODULES_ABOUT("Scaler")},
    {"Offset", TWOMODULES_MAKER " Offset", TWOMODULES_ABOUT("Offset")},
};
// Computed from the table, so an added row is counted at once, though makeModule also needs a
// matching case.
constexpr std::int32_t kModuleCount = sizeof kModules / sizeof kModules[0];

}  // namespace

extern "C" {

TEST_MODULE_EXPORT std::int32_t SE_CDECL getModuleProperties(std::int32_t index,
                                                             ModuleInfo* info) noexcept {
    if (info == nullptr) return 0;
    // The frame version is written before the index check, so a call with an index past the end
    // still tells the caller the generation.
    info->version = se_sdk2::kGeneration2Version;
    // Index 2 and any negative index describe nothing and return 0.
    if (index < 0 || index >= kModuleCount) return 0;
    info->name = kModules[index].name;
    info->id = kModules[index].id;
    info->about = kModules[index].about;
    return 1;
}

TEST_MODULE_EXPORT se_sdk2::ModuleRecord* SE_CDECL makeModule(std::int32_t index, std::int32_t kind,
                                                           se_sdk2::HostCallback hostCallback,
                                                           se_sdk2::HostWord hostData) noexcept {
    // Any kind other than 1 makes nothing.
    if (kind != 1) return nullptr;
    gate::SEModule_base2* module = nullptr;
    if (index == 0) module = new (std::nothrow) Scaler(hostCallback, hostData);
    if (index == 1) module = new (std::nothrow) Offset(hostCallback, hostData);
    // An index with no module, or an allocation that fails under nothrow, returns a null record.
    return module != nullptr ? module->getRecord() : nullptr;
}

}  // extern "C"
