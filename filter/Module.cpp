#include "filter/Module.h"

#include <cmath>
#include <new>

#include "filter/DesignCoefficients.h"
#include "filter/FpuControl.h"
#include "filter/Identity.h"
#include "filter/Section.h"
#include "filter/Tables.h"

namespace filter {
namespace {

constexpr float kFallbackSampleRate = 44100.0f;

// A rate the design cannot use (not finite, or so low that nyquist - 1 is
// not positive) is replaced.
float UsableSampleRate(float rate) {
    return std::isfinite(rate) && rate > 2.0f ? rate : kFallbackSampleRate;
}

// A buffer the host never supplied (it counted fewer pins) reads as silence.
float FirstSample(const float* buffer, std::int32_t offset) {
    return buffer != nullptr ? buffer[offset] : 0.0f;
}

}  // namespace

Module::Module(se_sdk::HostCallback hostCallback) : SEModule_base(hostCallback) {}

bool Module::getModuleProperties(se_sdk::ModuleInfo* info) {
    info->name = TAVREL_NAME;
    info->id = TAVREL_ID;
    info->about = TAVREL_ABOUT;
    return true;
}

bool Module::getPinInfo(std::int32_t index, se_sdk::PinInfo* info) {
    using namespace se_sdk;
    struct Row {
        const char* name;
        std::int32_t direction;
        std::int32_t datatype;
        const char* defaultText;
        const char* extraText;
    };
    static const Row rows[kPinCount] = {
        {"Input", DIRECTION_IN, DATATYPE_AUDIO, "0", nullptr},
        {"Center Freq", DIRECTION_IN, DATATYPE_AUDIO, "1000", "20000,0,20000,0"},
        {"Bandwidth", DIRECTION_IN, DATATYPE_AUDIO, "3", "20,0,20,0"},
        {"Filter Type", DIRECTION_IN, DATATYPE_LIST, "0", "LP,HP,BP,Notch,Custom"},
        {"a0", DIRECTION_IN, DATATYPE_AUDIO, "0", nullptr},
        {"a1", DIRECTION_IN, DATATYPE_AUDIO, "0", nullptr},
        {"a2", DIRECTION_IN, DATATYPE_AUDIO, "0", nullptr},
        {"b1", DIRECTION_IN, DATATYPE_AUDIO, "0", nullptr},
        {"b2", DIRECTION_IN, DATATYPE_AUDIO, "0", nullptr},
        {"  Output", DIRECTION_OUT, DATATYPE_AUDIO, "0", nullptr},
        {"Input Mode", DIRECTION_PARAMETER, DATATYPE_LIST, "0", "Hz/Octave,SE 0 - 10 volts"},
        {"Filter Stages", DIRECTION_PARAMETER, DATATYPE_LIST, "2", "2=2,3=3,4=4,5=5,6=6,7=7,8=8"},
    };
    void* const variables[kPinCount] = {&m_input, &m_centerFreq, &m_bandwidth, &m_filterType,
                                        &m_a0In,  &m_a1In,       &m_a2In,      &m_b1In,
                                        &m_b2In,  &m_output,     &m_inputMode, &m_stages};
    if (static_cast<std::uint32_t>(index) >= static_cast<std::uint32_t>(kPinCount)) return false;
    const Row& row = rows[index];
    info->variable = variables[index];
    info->direction = row.direction;
    info->datatype = row.datatype;
    info->name = row.name;
    info->default_text = row.defaultText;
    if (row.extraText != nullptr) info->extra_text = row.extraText;
    return true;
}

void Module::Open() {
    m_processFunction = static_cast<ProcessFunction>(&Module::ProcessHzOctave);
    SEModule_base::Open();
    CaptureControlWords();

    UseSampleRate(UsableSampleRate(SampleRate()));

    // Inside the bracket like every other design, so the pins' defaults
    // (1000 Hz, 3 octaves) give exactly this section, whatever rounding mode
    // the opening thread had. The bracket ends on the words just captured.
    EnterRedesign();
    DesignCoefficients(1000.0f, 3.0f);
    LeaveRedesign();
}

void Module::UseSampleRate(float rate) {
    m_sampleRate = rate;
    m_nyquist = 0.5f * rate;
    m_freqScale = twoPi / m_sampleRate;
    PublishTables(m_nyquist);
}

// A host may change the rate of a running instance; a filter that kept
// designing for the rate it was opened at would sit at the wrong frequencies.
void Module::SetSampleRate(float sampleRate) {
    SEModule_base::SetSampleRate(sampleRate);
    if (m_sampleRate == 0.0f) return;  // not open yet: open reads it
    const float rate = UsableSampleRate(SampleRate());
    if (rate == m_sampleRate) return;
    UseSampleRate(rate);
    ForgetDesignInputs();
    m_prevFilterType = -1;  // every process routine then redesigns
}

void Module::DesignCoefficients(float frequency, float bandwidth) {
    Section section{m_a0, m_a1, m_a2, m_b1, m_b2};
    DesignSection(m_filterType, frequency, bandwidth, m_nyquist, m_freqScale, section);
    m_a0 = section.a0;
    m_a1 = section.a1;
    m_a2 = section.a2;
    m_b1 = section.b1;
    m_b2 = section.b2;
}

bool Module::IsStreaming(std::int32_t index) {
    return index < getPinCount() && getPin(index)->m_status == se_sdk::PIN_STATUS_STREAMING;
}

void Module::ReportOutput(std::int32_t status) {
    if (kOutputPin < getPinCount()) getPin(kOutputPin)->SendStatusChange(SampleClock(), status);
}

void Module::ForgetDesignInputs() {
    m_prevCenter = 0.0f;
    m_prevBandwidth = 0.0f;
}

void Module::OnPinChange(se_sdk::SEPin* pin) {
    bool active = false;
    for (std::int32_t i = 0; i <= kLastScannedPin && !active; ++i) active = IsStreaming(i);
    if (pin->m_status == se_sdk::PIN_STATUS_STREAMING) active = true;

    if (active) ReportOutput(se_sdk::PIN_STATUS_STREAMING);

    switch (pin->m_index) {
        case kFilterTypePin:
            // In Hz/Octave mode the type comparison alone forces the redesign.
            if (m_filterType != kCustom && m_inputMode == kVoltsMode) ForgetDesignInputs();
            break;
        case kInputModePin:
            if (m_filterType != kCustom) ForgetDesignInputs();
            break;
        case kFilterStagesPin:
            // The list offers 2..8; anything else a host sends is held there,
            // so the cascade never runs past its histories.
            if (m_stages < kMinStages) m_stages = kMinStages;
            if (m_stages > kMaxStages) m_stages = kMaxStages;
            ForgetDesignInputs();
            break;
        default:
            break;
    }

    if (!active) {
        m_processFunction = static_cast<ProcessFunction>(&Module::ProcessSleep);
        m_sleepCount = BlockSize();
    } else if (m_filterType == kCustom) {
        m_processFunction = static_cast<ProcessFunction>(&Module::ProcessCustom);
    } else if (m_inputMode == kVoltsMode) {
        m_processFunction = static_cast<ProcessFunction>(&Module::ProcessVolts);
    } else {
        m_processFunction = static_cast<ProcessFunction>(&Module::ProcessHzOctave);
    }
}

void Module::Filter(std::int32_t bufferOffset, std::int32_t sampleFrames) {
    if (m_output == nullptr) return;  // no Output buffer: nothing to produce
    float* out = m_output + bufferOffset;
    const float* in = out;
    if (m_input != nullptr) {
        in = m_input + bufferOffset;
    } else {
        for (std::int32_t n = 0; n < sampleFrames; ++n) out[n] = 0.0f;
    }
    const Section section{m_a0, m_a1, m_a2, m_b1, m_b2};
    RunCascade(section, m_x1, m_x2, m_y1, m_y2, m_stages, in, out, sampleFrames);
}

void Module::ProcessHzOctave(std::int32_t bufferOffset, std::int32_t sampleFrames) {
    float center = FirstSample(m_centerFreq, bufferOffset);
    float bandwidth = FirstSample(m_bandwidth, bufferOffset);
    if (center != m_prevCenter || bandwidth != m_prevBandwidth ||
        m_filterType != m_prevFilterType) {
        EnterRedesign();
        m_prevBandwidth = bandwidth;
        m_prevCenter = center;
        PinHere(center);
        PinHere(bandwidth);
        DesignCoefficients(center * 10.0f, bandwidth * 10.0f);
        LeaveRedesign();
        m_prevFilterType = m_filterType;
    }
    Filter(bufferOffset, sampleFrames);
}

void Module::ProcessVolts(std::int32_t bufferOffset, std::int32_t sampleFrames) {
    const float center = FirstSample(m_centerFreq, bufferOffset);
    float bandwidth = FirstSample(m_bandwidth, bufferOffset);
    if (center != m_prevCenter || bandwidth != m_prevBandwidth ||
        m_filterType != m_prevFilterType) {
        m_prevCenter = center;
        // 5000 at 0 V, 500 positions per volt; rounded under the thread's mode.
        float position = static_cast<float>(static_cast<double>(center) * 5000.0 + 5000.0);
        PinHere(position);
        EnterRedesign();
        PinHere(position);

        // The index is held inside the table; the fraction stays that of the
        // unclamped position, so past the top the result lies between the
        // last two entries and below the bottom up to one step under entry 0.
        const TablePosition split = SplitPosition(position);
        std::int32_t index = split.index;
        if (index > kPitchTableSize - 2) {
            index = kPitchTableSize - 2;
        } else if (index < 0) {
            index = 0;
        }
        const float frequency =
            Interpolate(pitchTable(index), pitchTable(index + 1), split.fraction);

        m_prevBandwidth = bandwidth;
        PinHere(bandwidth);
        // Bandwidth in volts plus one: 0 V -> 20 octaves, 10 V -> 0 octaves.
        const float t = static_cast<float>(static_cast<double>(bandwidth) * 10.0 + 1.0);
        const float octaves = t > 0.0f ? static_cast<float>(22.0 / t - 2.0) : 20.0f;

        DesignCoefficients(frequency, octaves);
        LeaveRedesign();
        m_prevFilterType = m_filterType;
    }
    Filter(bufferOffset, sampleFrames);
}

void Module::ProcessCustom(std::int32_t bufferOffset, std::int32_t sampleFrames) {
    m_a0 = FirstSample(m_a0In, bufferOffset) * 10.0f;
    m_a1 = FirstSample(m_a1In, bufferOffset) * 10.0f;
    m_a2 = FirstSample(m_a2In, bufferOffset) * 10.0f;
    m_b1 = FirstSample(m_b1In, bufferOffset) * 10.0f;
    m_b2 = FirstSample(m_b2In, bufferOffset) * 10.0f;
    // The next Hz/volts piece then sees the type change and redesigns.
    m_prevFilterType = m_filterType;
    Filter(bufferOffset, sampleFrames);
}

void Module::ProcessSleep(std::int32_t bufferOffset, std::int32_t sampleFrames) {
    if (m_output != nullptr) {
        float* out = m_output + bufferOffset;
        for (std::int32_t n = 0; n < sampleFrames; ++n) out[n] = 0.0f;
    }

    // Keeps falling below zero, saturating rather than overflowing.
    m_sleepCount =
        m_sleepCount < INT32_MIN + sampleFrames ? INT32_MIN : m_sleepCount - sampleFrames;
    if (m_sleepCount > 0) return;
    if (next_event != nullptr) return;

    ReportOutput(se_sdk::PIN_STATUS_ONE_CHANGE);
    CallHost(se_sdk::SEHOST_SLEEP);
}

}  // namespace filter

namespace se_sdk {
SEModule_base* CreateModule(HostCallback hostCallback) {
    return new (std::nothrow) filter::Module(hostCallback);
}
}  // namespace se_sdk
