#include "gate/GateModule.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#define GATE_HAS_SSE2 1
#include <emmintrin.h>
#else
#define GATE_HAS_SSE2 0
#endif

namespace gate {
namespace {

const char* const kPinNames[GateModule::kPinCount] = {"Input", "Threshold", "Output"};
const std::int32_t kPinDirections[GateModule::kPinCount] = {
    se_sdk::DIRECTION_IN, se_sdk::DIRECTION_IN, se_sdk::DIRECTION_OUT};

#if GATE_HAS_SSE2

// True when `out` starts one to three samples after `in`. Four positions at a
// time would then read samples the one-at-a-time rule has already written.
bool WritesAheadOf(const float* out, const float* in) {
    const std::uintptr_t distance =
        reinterpret_cast<std::uintptr_t>(out) - reinterpret_cast<std::uintptr_t>(in);
    return distance != 0 && distance < 4 * sizeof(float);
}

// The hardware comparison sees subnormals as zero while the host's thread
// runs with denormals-are-zero; the gate compares the exact values, so it
// lifts that mode for the block and restores it afterwards.
class ExactComparison {
public:
    ExactComparison() : m_saved(_mm_getcsr()) {
        if ((m_saved & kDenormalsAreZero) != 0) _mm_setcsr(m_saved & ~kDenormalsAreZero);
    }
    ~ExactComparison() {
        if ((m_saved & kDenormalsAreZero) != 0) _mm_setcsr(m_saved);
    }
    ExactComparison(const ExactComparison&) = delete;
    ExactComparison& operator=(const ExactComparison&) = delete;

private:
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    unsigned m_saved;
};

// Ordered comparison: false for NaN, true for -0.0 against +0.0. The mask
// keeps the input's bits or gives +0.0.
void GateSamples(const float* in, const float* threshold, float* out, std::int32_t count) {
    const ExactComparison exact;
    std::int32_t k = 0;
    if (!WritesAheadOf(out, in) && !WritesAheadOf(out, threshold)) {
        for (; count - k >= 4; k += 4) {
            const __m128 x = _mm_loadu_ps(in + k);
            const __m128 t = _mm_loadu_ps(threshold + k);
            _mm_storeu_ps(out + k, _mm_and_ps(_mm_cmpge_ps(x, t), x));
        }
    }
    for (; k < count; ++k) {
        const __m128 x = _mm_load_ss(in + k);
        const __m128 t = _mm_load_ss(threshold + k);
        _mm_store_ss(out + k, _mm_and_ps(_mm_cmpge_ss(x, t), x));
    }
}

#else

void GateSamples(const float* in, const float* threshold, float* out, std::int32_t count) {
    for (std::int32_t k = 0; k < count; ++k) {
        const float x = in[k];
        std::uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        if (!(x >= threshold[k])) bits = 0;
        std::memcpy(out + k, &bits, sizeof bits);
    }
}

#endif

GateModule* AsGate(void* module) {
    return static_cast<GateModule*>(SEModule_base2::FromObject(module));
}

}  // namespace

GateModule::GateModule(HostCallback hostCallback, HostWord hostData)
    : SEModule_base2(hostCallback, hostData) {}

GateModule::~GateModule() = default;

bool GateModule::getPinInfo(std::int32_t index, PinInfo* info) {
    if (index < 0 || index >= kPinCount) return false;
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
    // Only the Input's status decides. A host with fewer than three pins
    // gets no report for a pin that does not exist.
    const SEPin* input = getPin(kInputPin);
    const std::int32_t status = input != nullptr ? input->m_status : se_sdk::PIN_STATUS_STATIC;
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
    if (sampleFrames <= 0) return;
    if (gate->m_input == nullptr || gate->m_threshold == nullptr || gate->m_output == nullptr)
        return;
    GateSamples(gate->m_input + bufferOffset, gate->m_threshold + bufferOffset,
                gate->m_output + bufferOffset, sampleFrames);
}

void SE_CDECL GateModule::ProcessGateSleep(void* module, std::int32_t bufferOffset,
                                           std::int32_t sampleFrames) noexcept {
    ProcessGate(module, bufferOffset, sampleFrames);
    GateModule* gate = AsGate(module);
    // Calls go on after the count has run out; it must not wrap around.
    using Limits = std::numeric_limits<std::int32_t>;
    const std::int64_t left = static_cast<std::int64_t>(gate->m_sleepCount) - sampleFrames;
    gate->m_sleepCount =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(left, Limits::min(), Limits::max()));
    if (gate->m_sleepCount <= 0) gate->CallHost(se_sdk::SEHOST_SLEEP);
}

}  // namespace gate
