// The smallest generation-1 module the SDK tests build: Output is twice
// Input; it sleeps one block after the Input stops.
#include <cstdint>
#include <new>

#include "Double.h"
#include "se_sdk/SEModule_base.h"

namespace {

// Reads one audio input and writes one audio output. The process routine it uses depends on
// whether the input is streaming.
class Doubler : public se_sdk::SEModule_base {
public:
    using SEModule_base::SEModule_base;

    bool getModuleProperties(se_sdk::ModuleInfo* info) override {
        info->name = "Doubler";
        info->id = "sdk-test Doubler";
        info->about = "DoublerV0.2.1\n(c) sdk-test. All rights reserved.";
        return true;
    }

    bool getPinInfo(std::int32_t index, se_sdk::PinInfo* info) override {
        if (index < 0 || index > 1) return false;
        info->variable = index == 0 ? &m_input : &m_output;
        info->direction = index == 0 ? se_sdk::DIRECTION_IN : se_sdk::DIRECTION_OUT;
        info->datatype = se_sdk::DATATYPE_AUDIO;
        info->name = index == 0 ? "Input" : "Output";
        info->default_text = "0";
        return true;
    }

    void Open() override {
        // The routine is chosen before the base class opens, so a routine is already in place when
        // Open finishes.
        m_processFunction = static_cast<ProcessFunction>(&Doubler::Process);
        SEModule_base::Open();
    }

    // A host may count fewer pins than described: only those exist.
    void OnPinChange(se_sdk::SEPin*) override {
        const bool streaming =
            getPinCount() > 0 && getPin(0)->getStatus() >= se_sdk::PIN_STATUS_STREAMING;
        if (getPinCount() > 1) {
            getPin(1)->SendStatusChange(SampleClock(), streaming ? se_sdk::PIN_STATUS_STREAMING
                                                                 : se_sdk::PIN_STATUS_ONE_CHANGE);
        }
        // Restarts the countdown on every change, so the output keeps being written for one more
        // block after the input stops.
        m_left = BlockSize();
        m_processFunction = static_cast<ProcessFunction>(streaming ? &Doubler::Process
                                                                   : &Doubler::ProcessThenSleep);
    }

private:
    void Process(std::int32_t offset, std::int32_t frames) {
        if (m_input == nullptr || m_output == nullptr) return;
        Double(m_input + offset, m_output + offset, frames);
    }

    void ProcessThenSleep(std::int32_t offset, std::int32_t frames) {
        Process(offset, frames);
        // Frames are subtracted only while some remain. For example, with a block of 64 and calls
        // of 32 frames, the second call reaches 0. From then on each call asks the host to sleep,
        // but only when no event is pending.
        if (m_left > 0) m_left -= frames;
        if (m_left <= 0 && next_event == nullptr) CallHost(se_sdk::SEHOST_SLEEP);
    }

    float* m_input = nullptr;
    float* m_output = nullptr;
    std::int32_t m_left = 0;
};

}  // namespace

namespace se_sdk {
SEModule_base* CreateModule(HostCallback hostCallback) {
    return new (std::nothrow) Doubler(hostCallback);
}
}  // namespace se_sdk
