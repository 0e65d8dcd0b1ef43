// Sarnic's module: a threshold gate on two audio-rate signals.
//
//   out[n] = in[n]  if in[n] >= threshold[n]   (exact IEEE comparison)
//   out[n] = +0.0   otherwise, and whenever either value is NaN
//
// A passed sample keeps its bits (sign of -0.0, subnormals). When neither
// input streams the gate runs ProcessGateSleep, which finishes one more block
// (the host's block size) and then asks the host to sleep.
#pragma once

#include <cstdint>

#include "gate/SEModule_base2.h"

namespace gate {

class GateModule : public SEModule_base2 {
public:
    enum Pin : std::int32_t { kInputPin = 0, kThresholdPin = 1, kOutputPin = 2, kPinCount = 3 };

    // Makes no call to the host. [host thread]
    GateModule(HostCallback hostCallback, HostWord hostData);
    ~GateModule() override;

    bool getPinInfo(std::int32_t index, PinInfo* info) override;
    // Binds the pins, then selects ProcessGate (the host is told).
    void Open() override;
    // Whichever pin changed: reports the Output status at the host's clock
    // and selects ProcessGate while the Input or the Threshold streams, else
    // ProcessGateSleep with a full block to go.
    void OnPinChange(SEPin* pin) override;

    // Process routines, called by the host straight from the record with the
    // record's object. [audio thread, open]
    static void SE_CDECL ProcessGate(void* module, std::int32_t bufferOffset,
                                     std::int32_t sampleFrames) noexcept;
    static void SE_CDECL ProcessGateSleep(void* module, std::int32_t bufferOffset,
                                          std::int32_t sampleFrames) noexcept;

    // Samples ProcessGateSleep still produces before it asks to sleep.
    std::int32_t SleepCount() const { return m_sleepCount; }

protected:
    // Sample buffers, written by the host through the pins' descriptions.
    // Null until then; a process routine does nothing while any is null.
    float* m_input = nullptr;
    float* m_threshold = nullptr;
    float* m_output = nullptr;
    std::int32_t m_sleepCount = 0;
};

}  // namespace gate
