/*
 * Implements the gate module on the generation-2 frame. getPinInfo gives the host the addresses of
 * the three buffer pointers, Open selects ProcessGate, and OnPinChange switches between
 * ProcessGate and ProcessGateSleep depending on whether Input or Threshold streams. Both routines
 * are static: they recover the module from the host's object pointer with AsGate, then pass the
 * three buffers, each advanced by bufferOffset, to GateSamples. ProcessGateSleep counts
 * m_sleepCount down by the frames it ran and asks the host to sleep once the count reaches zero or
 * below. OnPinChange refills the count to BlockSize on every non-streaming change.
 */
#include "gate/GateModule.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "gate/GateKernel.h"

namespace gate {
namespace {

// Indexed by Pin, so entry 0 is Input, 1 is Threshold and 2 is Output.
const char* const kPinNames[GateModule::kPinCount] = {"Input", "Threshold", "Output"};
const std::int32_t kPinDirections[GateModule::kPinCount] = {
    se_sdk::DIRECTION_IN, se_sdk::DIRECTION_IN, se_sdk::DIRECTION_OUT};

GateModule* AsGate(void* module) {
    return static_cast<GateModule*>(SEModule_base2::FromObject(module));
}

}  // namespace

GateModule::GateModule(HostCallback hostCallback, HostWord hostData)
    : SEModule_base2(hostCallback, hostData) {}

GateModule::~GateModule() = default;

bool GateModule::getPinInfo(std::int32_t index, PinInfo* info) {
    if (index < 0 || index >= kPinCount) return false;
    // The host writes each buffer address through info->variable, so these entries must point at
    // the member fields themselves, in Pin order.
    float** const fields[kPinCount] = {&m_input, &m_threshold, &m_output};
    info->variable = fields[index];
    info->direction = kPinDirections[index];
    info->datatype = se_sdk::DATATYPE_AUDIO;
    info->name = kPinNames[index];
    return true;
}

void GateModule::Open() {
    SEModule_base2::Open();
    SelectProcessRoutine(&GateModule::ProcessGate);
}

void GateModule::OnPinChange(SEPin*) {
    // The output moves while either input streams, so either keeps the gate
    // running; a streaming Input's status is the one reported. A host with
    // fewer than three pins gets no report for a pin that does not exist.
    const SEPin* input = getPin(kInputPin);
    const SEPin* threshold = getPin(kThresholdPin);
    // A missing pin counts as static, so it never keeps the gate running.
    const std::int32_t inputStatus = input != nullptr ? input->m_status : se_sdk::PIN_STATUS_STATIC;
    const std::int32_t thresholdStatus =
        threshold != nullptr ? threshold->m_status : se_sdk::PIN_STATUS_STATIC;
    // Example: Input static and Threshold streaming gives Threshold's status, so streaming is true
    // and that status is reported; both static gives PIN_STATUS_ONE_CHANGE and the sleep routine.
    const std::int32_t status =
        inputStatus >= se_sdk::PIN_STATUS_STREAMING ? inputStatus : thresholdStatus;
    const bool streaming = status >= se_sdk::PIN_STATUS_STREAMING;
    const std::int32_t reported = streaming ? status : se_sdk::PIN_STATUS_ONE_CHANGE;

    if (SEPin* output = getPin(kOutputPin)) {
        const auto clock = static_cast<std::uint32_t>(CallHost(se_sdk::SEHOST_SAMPLE_CLOCK));
        output->SendStatusChange(clock, reported);
    }

    if (streaming) {
        SelectProcessRoutine(&GateModule::ProcessGate);
    } else {
        m_sleepCount = BlockSize();  // refilled on every such change
        SelectProcessRoutine(&GateModule::ProcessGateSleep);
    }
}

void SE_CDECL GateModule::ProcessGate(void* module, std::int32_t bufferOffset,
                                      std::int32_t sampleFrames) noexcept {
    const GateModule* gate = AsGate(module);
    // A count of zero or less returns before any buffer pointer is read.
    if (sampleFrames <= 0) return;
    if (gate->m_input == nullptr || gate->m_threshold == nullptr || gate->m_output == nullptr) {
        return;
    }
    GateSamples(gate->m_input + bufferOffset, gate->m_threshold + bufferOffset,
                gate->m_output + bufferOffset, sampleFrames);
}

void SE_CDECL GateModule::ProcessGateSleep(void* module, std::int32_t bufferOffset,
                                           std::int32_t sampleFrames) noexcept {
    ProcessGate(module, bufferOffset, sampleFrames);
    GateModule* gate = AsGate(module);
    // Calls go on after the count has run out; it must not wrap around.
    using Limits = std::numeric_limits<std::int32_t>;
    // Done in 64 bits and clamped back into int32 range, so an already very negative count minus
    // more frames stays at INT32_MIN instead of overflowing.
    const std::int64_t left = static_cast<std::int64_t>(gate->m_sleepCount) - sampleFrames;
    gate->m_sleepCount =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(left, Limits::min(), Limits::max()));
    // Once the count is at or below zero, every further call asks the host to sleep again.
    if (gate->m_sleepCount <= 0) gate->CallHost(se_sdk::SEHOST_SLEEP);
}

}  // namespace gate
