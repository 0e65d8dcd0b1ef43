// Vca: a voltage-controlled amplifier on the generation-1 frame, the worked
// example of docs/writing-a-module.md. Read it top to bottom: each part of a
// module is here once, with why it is so.
//
//   out[n] = sign * in[n] * g(gain[n])
//   g(x) = x       Response "Linear"
//   g(x) = x * |x| Response "Squared": finer steps at low gains, closer to
//                  how loudness is heard; the sign of x is kept
//   sign = -1 when Invert is on, else +1
//
// Samples carry 1.0 for 10 volts, so 10 V on Gain (a sample of 1.0) is unity
// gain and 0 V silence.
//
// Pins (index: name, datatype, the field the frame binds it to):
//   0 Input     audio in   m_input     the signal
//   1 Gain      audio in   m_gain      a control at audio rate, in volts
//   2 Response  list       m_response  0 Linear, 1 Squared
//   3 Invert    switch     m_invert    0 or 1
//   4 Output    audio out  m_output
#include <cstdint>
#include <new>

#include "se_sdk/SEModule_base.h"

namespace {

using se_sdk::PinInfo;
using se_sdk::SEModule_base;
using se_sdk::SEPin;

class Vca : public SEModule_base {
public:
    explicit Vca(se_sdk::HostCallback hostCallback) : SEModule_base(hostCallback) {}

    // The texts a host shows. The identifier is what the profile's "module"
    // names; it must never change once the module is in use, since hosts
    // store it in their patches. The about text begins with the name, " v"
    // and the profile's version, and names the maker: the Windows build
    // checks its version resource against it; a web address in it becomes
    // the LV2 plug-in's home. [host thread]
    bool getModuleProperties(se_sdk::ModuleInfo* info) override {
        info->name = "Vca";
        info->id = "example Vca";
        info->about =
            "Vca v1.0.0\n"
            "(c) example. All rights reserved.\n"
            "https://modules.example.org/vca\n"
            "vca@modules.example.org";
        return true;
    }

    // One description per pin, asked for by index until it answers false.
    // `variable` is where the pin's value lives: for an audio pin a float
    // pointer the host points at the sample buffer; for a list (16 bits) and
    // a switch (8 bits) the frame writes the value there before it calls
    // OnPinChange. Default and extra texts: volts and range for audio pins,
    // the choices for a list. [host thread]
    bool getPinInfo(std::int32_t index, PinInfo* info) override {
        using namespace se_sdk;
        switch (index) {
            case kInputPin:
                Describe(info, &m_input, DIRECTION_IN, DATATYPE_AUDIO, "Input", "0", nullptr);
                return true;
            case kGainPin:
                Describe(info, &m_gain, DIRECTION_IN, DATATYPE_AUDIO, "Gain", "10", "10,0");
                return true;
            case kResponsePin:
                Describe(info, &m_response, DIRECTION_IN, DATATYPE_LIST, "Response", "0",
                         "Linear,Squared");
                return true;
            case kInvertPin:
                Describe(info, &m_invert, DIRECTION_IN, DATATYPE_SWITCH, "Invert", "0", nullptr);
                return true;
            case kOutputPin:
                Describe(info, &m_output, DIRECTION_OUT, DATATYPE_AUDIO, "Output", "0", nullptr);
                return true;
            default:
                return false;
        }
    }

    // The frame binds the pins; then a routine is chosen for the values the
    // pins hold now. Nothing streams yet, so the module starts towards sleep.
    // [host thread]
    void Open() override {
        SEModule_base::Open();
        Choose(false);
    }

    // Every pin change from the host arrives here, at its own sample, after
    // the frame has stored the new value and status. This is where a module
    // picks its process routine, so the routines themselves test nothing.
    // [audio thread, open]
    void OnPinChange(SEPin* pin) override {
        const bool active = pin->m_status == se_sdk::PIN_STATUS_STREAMING ||
                            IsStreaming(kInputPin) || IsStreaming(kGainPin);
        if (active) ReportOutput(se_sdk::PIN_STATUS_STREAMING);
        Choose(active);
    }

private:
    enum Pin : std::int32_t {
        kInputPin = 0,
        kGainPin = 1,
        kResponsePin = 2,
        kInvertPin = 3,
        kOutputPin = 4,
    };
    enum Response : std::int16_t { kLinear = 0, kSquared = 1 };

    static void Describe(PinInfo* info, void* variable, std::int32_t direction,
                         std::int32_t datatype, const char* name, const char* defaultText,
                         const char* extraText) {
        info->variable = variable;
        info->direction = direction;
        info->datatype = datatype;
        info->name = name;
        info->default_text = defaultText;
        if (extraText != nullptr) info->extra_text = extraText;
    }

    // A host may count fewer pins than the module describes: every pin is
    // looked at only when it exists.
    bool IsStreaming(std::int32_t index) {
        return index < getPinCount() && getPin(index)->m_status == se_sdk::PIN_STATUS_STREAMING;
    }

    void ReportOutput(std::int32_t status) {
        if (kOutputPin < getPinCount()) getPin(kOutputPin)->SendStatusChange(SampleClock(), status);
    }

    // Sets the routine that computes the samples, and the one the frame
    // calls: that routine itself while an input streams, else the sleep
    // routine, which runs it for one more block and then asks to sleep.
    void Choose(bool active) {
        m_sign = m_invert != 0 ? -1.0f : 1.0f;
        m_compute = m_response == kSquared ? static_cast<ProcessFunction>(&Vca::ProcessSquared)
                                           : static_cast<ProcessFunction>(&Vca::ProcessLinear);
        if (active) {
            m_processFunction = m_compute;
        } else {
            m_sleepCount = BlockSize();
            m_processFunction = static_cast<ProcessFunction>(&Vca::ProcessSleep);
        }
    }

    // Process routines: each produces sampleFrames (at least 1) Output samples
    // from bufferOffset. They run on the audio thread, so they allocate
    // nothing, lock nothing and call no library maths. [audio thread, open]
    void ProcessLinear(std::int32_t bufferOffset, std::int32_t sampleFrames) {
        if (!HasBuffers(bufferOffset, sampleFrames)) return;
        const float* in = m_input + bufferOffset;
        const float* gain = m_gain + bufferOffset;
        float* out = m_output + bufferOffset;
        for (std::int32_t n = 0; n < sampleFrames; ++n) out[n] = m_sign * in[n] * gain[n];
    }

    void ProcessSquared(std::int32_t bufferOffset, std::int32_t sampleFrames) {
        if (!HasBuffers(bufferOffset, sampleFrames)) return;
        const float* in = m_input + bufferOffset;
        const float* gain = m_gain + bufferOffset;
        float* out = m_output + bufferOffset;
        for (std::int32_t n = 0; n < sampleFrames; ++n) {
            const float g = gain[n];
            const float size = g < 0.0f ? -g : g;
            out[n] = m_sign * in[n] * (g * size);
        }
    }

    // Once no input streams the output stops changing after one more block:
    // the host may then stop calling the module until an event wakes it.
    // Before asking, the Output's last change is reported as a one-off one.
    // A host that calls on gets the same samples from the routine itself.
    void ProcessSleep(std::int32_t bufferOffset, std::int32_t sampleFrames) {
        (this->*m_compute)(bufferOffset, sampleFrames);
        m_sleepCount = m_sleepCount > sampleFrames ? m_sleepCount - sampleFrames : 0;
        if (m_sleepCount > 0 || next_event != nullptr) return;
        ReportOutput(se_sdk::PIN_STATUS_ONE_CHANGE);
        CallHost(se_sdk::SEHOST_SLEEP);
        m_processFunction = m_compute;
    }

    // Without an Output there is nothing to write; a missing Input or Gain
    // (a host that counted fewer pins) gives silence.
    bool HasBuffers(std::int32_t bufferOffset, std::int32_t sampleFrames) {
        if (m_output == nullptr) return false;
        if (m_input != nullptr && m_gain != nullptr) return true;
        float* out = m_output + bufferOffset;
        for (std::int32_t n = 0; n < sampleFrames; ++n) out[n] = 0.0f;
        return false;
    }

    // Bound by getPinInfo; the host and the frame write them.
    float* m_input = nullptr;
    float* m_gain = nullptr;
    std::int16_t m_response = kLinear;
    std::uint8_t m_invert = 0;
    float* m_output = nullptr;

    float m_sign = 1.0f;
    ProcessFunction m_compute = static_cast<ProcessFunction>(&Vca::ProcessLinear);
    std::int32_t m_sleepCount = 0;
};

}  // namespace

// The frame's entry point calls this to make each new instance; null tells
// the host that no memory could be had. [host thread]
se_sdk::SEModule_base* se_sdk::CreateModule(se_sdk::HostCallback hostCallback) {
    return new (std::nothrow) Vca(hostCallback);
}
