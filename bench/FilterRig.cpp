/*
 * Builds and drives the rig for one setting. The constructor makes the module, one buffer per pin,
 * and calls SetUp. SetUp binds the audio buffers and opens the module, fills the inputs, and
 * queues the setting's pin changes at time 0. It then runs one process entry so they apply, picks
 * the mode's routine and checks the output. Events carry absolute times, so AddEvent depends on
 * CallProcessEntry advancing m_clock by one block per call.
 */
#include "bench/FilterRig.h"

#include <cmath>

#include "bench/reference/TrigDesign.h"
#include "filter/DesignCoefficients.h"
#include "se_sdk/EventCodes.h"
#include "se_sdk/PinCodes.h"

namespace bench {

// Only the pin count gets an answer, and it is this module's, so the module's pin queries agree
// with the buffers the rig made.
se_sdk::HostWord SE_CDECL FilterHostCallback(void*, std::int32_t opcode, std::int32_t,
                                             se_sdk::HostWord, void*, float) {
    return opcode == se_sdk::SEHOST_PIN_COUNT ? filter::Module::kPinCount : 0;
}

FilterRig::FilterRig(FilterMode mode, std::int32_t stages, std::int32_t block)
    : m_mode(mode), m_stages(stages), m_block(block) {
    m_module = new filter::Module(&FilterHostCallback);
    m_record = m_module->getRecord();
    m_buffers.reserve(filter::Module::kPinCount);
    // Every pin gets a buffer, even a non-audio one, so m_buffers can be indexed by pin number.
    // Only audio pins are bound below.
    for (std::int32_t pin = 0; pin < filter::Module::kPinCount; ++pin) {
        m_buffers.emplace_back(static_cast<std::size_t>(block));
    }
    SetUp();
}

// The module is closed through its own dispatcher, just as it was opened.
FilterRig::~FilterRig() { Dispatch(se_sdk::SEMOD_CLOSE, 0, 0, nullptr, 0.0f); }

se_sdk::HostWord FilterRig::Dispatch(std::int32_t opcode, std::int32_t index,
                                     se_sdk::HostWord value, void* ptr, float opt) {
    return m_record->dispatcher(m_record, opcode, index, value, ptr, opt);
}

void FilterRig::AddEvent(std::int32_t eventType, std::int32_t at, std::int32_t value,
                         std::int32_t value2, se_sdk::HostWord extra) {
    se_sdk::HostEvent event;
    // The stamp is absolute. After two 64-sample blocks m_clock is 128, so at=8 gives 136, which
    // is 8 samples into the next block.
    event.time_stamp = m_clock + static_cast<std::uint32_t>(at);
    event.event_type = eventType;
    event.value = value;
    event.value2 = value2;
    event.extra = extra;
    Dispatch(se_sdk::SEMOD_ADD_EVENT, 0, 0, &event, 0.0f);
}

void FilterRig::SetUp() {
    // The host's part: the buffer of every audio pin into its variable.
    for (std::int32_t pin = 0; pin < filter::Module::kPinCount; ++pin) {
        se_sdk::PinInfo info = {};
        // A pin whose info query answers 0 gets no binding.
        if (Dispatch(se_sdk::SEMOD_GET_PIN_INFO, pin, 0, &info, 0.0f) == 0) continue;
        if (info.datatype == se_sdk::DATATYPE_AUDIO && info.variable != nullptr) {
            *static_cast<float**>(info.variable) = m_buffers[static_cast<std::size_t>(pin)].data();
        }
    }
    Dispatch(se_sdk::SEMOD_SET_SAMPLE_RATE, 0, 0, nullptr, kSampleRate);
    Dispatch(se_sdk::SEMOD_SET_BLOCK_SIZE, 0, m_block, nullptr, 0.0f);
    // Sample rate and block size go in before the open, as a host sends them.
    Dispatch(se_sdk::SEMOD_OPEN, 0, 0, nullptr, 0.0f);

    const auto frames = static_cast<std::size_t>(m_block);
    // Pin 0, the input, gets noise (seed 7, amplitude 0.5). The other pins are filled with
    // constants.
    FillNoise(m_buffers[0].data(), frames, 7, 0.5f);
    auto fill = [&](std::int32_t pin, float sample) {
        for (std::size_t i = 0; i < frames; ++i)
            m_buffers[static_cast<std::size_t>(pin)][i] = sample;
    };
    // Samples carry 1.0 for 10 volts. Hz/Octave: 1000 Hz and 3 octaves;
    // volts: 5 V (440 Hz) and 3 V (3.5 octaves).
    const bool volts = m_mode == FilterMode::Volts;
    m_centerLow = volts ? 0.5f : 100.0f;
    // The high value sits a hair above the low one, so each toggle forces a redesign while the
    // setting stays near 1000 Hz or 440 Hz.
    m_centerHigh = volts ? 0.5005f : 100.5f;
    fill(kCenterPin, m_centerLow);
    fill(2, 0.3f);
    if (m_mode == FilterMode::Custom) {
        reference::Section section = {};
        reference::TrigDesign({kSampleRate * 0.5f, 6.2831855f / kSampleRate, 0}, 1000.0f, 3.0f,
                              &section);
        const float coefficients[5] = {section.a0, section.a1, section.a2, section.b1, section.b2};
        // The designed coefficients go on pins 4 to 8, divided by 10 to match the pin scaling.
        for (std::int32_t i = 0; i < 5; ++i) fill(4 + i, coefficients[i] / 10.0f);
    }

    const std::int32_t type = m_mode == FilterMode::Custom ? filter::kCustom : filter::kLowPass;
    const std::int32_t inputMode = volts ? filter::Module::kVoltsMode : 0;
    // All setting events are stamped 0 in the first block, so they are handled before that block's
    // routine runs.
    AddEvent(se_sdk::EVENT_PIN_CHANGE, 0, se_sdk::PIN_STATUS_ONE_CHANGE, m_stages,
             filter::Module::kFilterStagesPin);
    AddEvent(se_sdk::EVENT_PIN_CHANGE, 0, se_sdk::PIN_STATUS_ONE_CHANGE, inputMode,
             filter::Module::kInputModePin);
    AddEvent(se_sdk::EVENT_PIN_CHANGE, 0, se_sdk::PIN_STATUS_ONE_CHANGE, type,
             filter::Module::kFilterTypePin);
    AddEvent(se_sdk::EVENT_PIN_CHANGE, 0, se_sdk::PIN_STATUS_STREAMING, 0,
             filter::Module::kInputPin);
    // Only the modes that redesign from Center Freq mark its pin as streaming.
    if (m_mode == FilterMode::HzAudioRate || m_mode == FilterMode::Volts) {
        AddEvent(se_sdk::EVENT_PIN_CHANGE, 0, se_sdk::PIN_STATUS_STREAMING, 0, kCenterPin);
    }
    // This block applies the queued events and advances m_clock to one block.
    CallProcessEntry();

    switch (m_mode) {
        case FilterMode::HzConstant:
        case FilterMode::HzAudioRate:
            m_routine = &filter::Module::ProcessHzOctave;
            break;
        case FilterMode::Volts:
            m_routine = &filter::Module::ProcessVolts;
            break;
        case FilterMode::Custom:
            m_routine = &filter::Module::ProcessCustom;
            break;
    }

    // A module that is asleep or not filtering writes silence; a filtering one
    // writes a finite, non-silent response to the noise.
    float energy = 0.0f;
    for (std::size_t i = 0; i < frames; ++i) energy += std::fabs(output()[i]);
    // The negated test also fails when energy is NaN, since a NaN compares false with 0.
    if (!(energy > 0.0f) || !std::isfinite(energy)) {
        m_error = "the filter did not take its setting: its output is silent or not finite";
    }
}

}  // namespace bench
