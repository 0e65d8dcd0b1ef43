// Tavrel's module: a cascaded resonant filter. One second-order section
// (DesignCoefficients.h) is run m_stages times in series (Cascade.h).
//
// Pins (index: name, bound field):
//   0 Input, 1 Center Freq, 2 Bandwidth (audio in)
//   3 Filter Type (list: LP, HP, BP, Notch, Custom)
//   4..8 a0, a1, a2, b1, b2 (audio in, the Custom coefficients)
//   9 Output (audio out)
//   10 Input Mode (list: Hz/Octave, SE 0 - 10 volts)
//   11 Filter Stages (list: 2..8)
// Audio samples carry 1.0 for 10 volts; the module multiplies control
// samples by 10, so in Hz/Octave mode V volts on Center Freq is V hertz and
// V volts on Bandwidth V octaves.
//
// Process routines, chosen on every pin change (OnPinChange):
//   ProcessHzOctave, ProcessVolts  redesign when the first Center Freq or
//                                  Bandwidth sample of a piece, or the type,
//                                  differs from the design in use
//   ProcessCustom                  coefficients from pins 4..8 on every piece
//   ProcessSleep                   silence while no input streams; after one
//                                  block it reports the Output once more and
//                                  asks the host to sleep
#pragma once

#include <cstdint>

#include "filter/Cascade.h"
#include "se_sdk/SEModule_base.h"

namespace filter {

class Module : public se_sdk::SEModule_base {
public:
    explicit Module(se_sdk::HostCallback hostCallback);

    void OnPinChange(se_sdk::SEPin* pin) override;
    ~Module() override = default;
    // Installs ProcessHzOctave, binds the pins, sets the control words, the
    // sample-rate values and the tables, designs 1000 Hz and 3 octaves inside
    // the redesign bracket. [host thread]
    void Open() override;
    // Stores the rate; once open, also moves the filter to it: the rate's
    // values and the tables as open sets them, and the next piece
    // redesigns. [host thread]
    void SetSampleRate(float sampleRate) override;
    bool getModuleProperties(se_sdk::ModuleInfo* info) override;
    bool getPinInfo(std::int32_t index, se_sdk::PinInfo* info) override;

    // [audio thread, open] Each produces sampleFrames (>= 1) Output samples
    // from bufferOffset.
    virtual void ProcessHzOctave(std::int32_t bufferOffset, std::int32_t sampleFrames);
    virtual void ProcessVolts(std::int32_t bufferOffset, std::int32_t sampleFrames);
    virtual void ProcessCustom(std::int32_t bufferOffset, std::int32_t sampleFrames);
    void ProcessSleep(std::int32_t bufferOffset, std::int32_t sampleFrames);

    // Designs the section for m_filterType into m_a0..m_b2 (clamps its own
    // arguments). [any thread]
    void DesignCoefficients(float frequency, float bandwidth);

    // Pin indices.
    static constexpr std::int32_t kInputPin = 0;
    static constexpr std::int32_t kLastScannedPin = 8;  // pins 0..8 decide activity
    static constexpr std::int32_t kFilterTypePin = 3;
    static constexpr std::int32_t kOutputPin = 9;
    static constexpr std::int32_t kInputModePin = 10;
    static constexpr std::int32_t kFilterStagesPin = 11;
    static constexpr std::int32_t kPinCount = 12;
    static constexpr std::int32_t kVoltsMode = 1;

protected:
    // Runs the cascade over the piece with the coefficients in use.
    void Filter(std::int32_t bufferOffset, std::int32_t sampleFrames);
    // Forgets the design inputs, so the next Hz/volts piece redesigns.
    void ForgetDesignInputs();
    // The sample-rate values and the shared tables for `rate`.
    void UseSampleRate(float rate);
    // True when pin `index` exists and is streaming.
    bool IsStreaming(std::int32_t index);
    // Sends the Output pin's status at the current clock, if the pin exists.
    void ReportOutput(std::int32_t status);

    float* m_input = nullptr;
    float* m_centerFreq = nullptr;
    float m_prevCenter = 0.0f;
    float* m_bandwidth = nullptr;
    float m_prevBandwidth = 0.0f;
    float* m_output = nullptr;
    float* m_a0In = nullptr;
    float* m_a1In = nullptr;
    float* m_a2In = nullptr;
    float* m_b1In = nullptr;
    float* m_b2In = nullptr;
    float m_x1[kMaxStages] = {};
    float m_x2[kMaxStages] = {};
    float m_y1[kMaxStages] = {};
    float m_y2[kMaxStages] = {};
    float m_a0 = 0.0f;
    float m_a1 = 0.0f;
    float m_a2 = 0.0f;
    float m_b1 = 0.0f;
    float m_b2 = 0.0f;
    float m_freqScale = 0.0f;
    float m_sampleRate = 0.0f;
    float m_nyquist = 0.0f;
    std::int32_t m_filterType = 0;
    std::int32_t m_prevFilterType = 0;
    std::int32_t m_inputMode = 0;
    std::int32_t m_stages = kMinStages;
    std::int32_t m_sleepCount = 0;
};

}  // namespace filter
