#include "host/Instance.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "host/CallbackRegistry.h"
#include "host/EntryCall.h"
#include "host/GuardSample.h"
#include "se_sdk/EventCodes.h"
#include "se_sdk/PinCodes.h"

namespace host {
namespace {

// Pins read before open: enough for any module, and a stop for one that never refuses.
constexpr std::int32_t kMaxDescriptions = 4096;

}  // namespace

struct Instance::PinBuffer {
    enum class Source { Buffer, Signal, Samples };
    std::vector<float> storage;  // guard, frames, guard
    Source source = Source::Buffer;
    std::function<float(std::uint32_t)> signal;
    std::vector<float> samples;
};

Instance::Instance(Generation generation, void* record, const InstanceOptions& options)
    : m_generation(generation), m_record(record), m_options(options), m_clock(options.startClock) {
    detail::RegisterRecord(m_record, this);
}

Instance::~Instance() {
    if (m_record != nullptr) Close();
}

se_sdk::ModuleRecord* Instance::record1() const {
    return m_generation == Generation::One ? static_cast<se_sdk::ModuleRecord*>(m_record) : nullptr;
}

gate::ModuleRecord* Instance::record2() const {
    return m_generation == Generation::Two ? static_cast<gate::ModuleRecord*>(m_record) : nullptr;
}

void Instance::BindPins() {
    m_pins.clear();
    std::int32_t hostIndex = 0;
    for (std::int32_t d = 0; d < kMaxDescriptions; ++d) {
        se_sdk::PinInfo info;
        std::memset(&info, 0, sizeof info);
        if (Dispatch(se_sdk::SEMOD_GET_PIN_INFO, d, 0, &info) == 0) break;
        PinDescription pin;
        pin.index = d;
        pin.hostIndex = IsSkipped(m_generation, info.flags) ? -1 : hostIndex++;
        pin.name = info.name != nullptr ? info.name : "";
        pin.direction = info.direction;
        pin.datatype = info.datatype;
        pin.hasDefaultText = info.default_text != nullptr;
        pin.defaultText = pin.hasDefaultText ? info.default_text : "";
        pin.hasExtraText = info.extra_text != nullptr;
        pin.extraText = pin.hasExtraText ? info.extra_text : "";
        pin.flags = info.flags;
        pin.variable = info.variable;
        m_pins.push_back(pin);
    }
    m_pinCount = m_options.pinCount >= 0 ? m_options.pinCount : HostPinCount(m_pins);
    m_bufferFrames = m_options.bufferFrames > 0 ? m_options.bufferFrames : m_options.blockSize;
    if (m_bufferFrames < 1) m_bufferFrames = 1;
    const std::int32_t guard = std::max<std::int32_t>(m_options.guardFrames, 0);

    m_buffers.clear();
    m_buffers.resize(static_cast<std::size_t>(m_pinCount));
    m_reportedStatus.assign(static_cast<std::size_t>(m_pinCount), -1);
    m_heldValues.assign(static_cast<std::size_t>(m_pinCount), 0);
    for (std::int32_t p = 0; p < m_pinCount; ++p) {
        if (PinDatatype(p) != se_sdk::DATATYPE_AUDIO) continue;
        auto buffer = std::make_unique<PinBuffer>();
        buffer->storage.assign(
            static_cast<std::size_t>(m_bufferFrames) + 2 * static_cast<std::size_t>(guard),
            GuardSample());
        std::fill_n(buffer->storage.begin() + guard, m_bufferFrames, 0.0f);
        m_buffers[static_cast<std::size_t>(p)] = std::move(buffer);
    }
    // The host tells an audio pin's module variable where its buffer is.
    for (const PinDescription& pin : m_pins) {
        if (pin.hostIndex < 0 || pin.hostIndex >= m_pinCount) continue;
        if (pin.datatype != se_sdk::DATATYPE_AUDIO || pin.variable == nullptr) continue;
        float* address = Buffer(pin.hostIndex);
        std::memcpy(pin.variable, &address, sizeof address);
    }
}

std::int32_t Instance::PinDatatype(std::int32_t pin) const {
    if (pin < 0 || pin >= m_pinCount) return se_sdk::kUnboundDatatype;
    const PinDescription* description = ForHostPin(m_pins, pin);
    return description != nullptr ? description->datatype : se_sdk::kUnboundDatatype;
}

se_sdk::HostWord Instance::Dispatch(std::int32_t opcode, std::int32_t index, se_sdk::HostWord value,
                                    void* ptr, float opt) {
    if (m_record == nullptr) throw std::logic_error("dispatch to a closed instance");
    const bool misalign = m_options.misalignStack;
    if (m_generation == Generation::One) {
        se_sdk::ModuleRecord* record = record1();
        return CallEntry(misalign, record->dispatcher, record, opcode, index, value, ptr, opt);
    }
    gate::ModuleRecord* record = record2();
    return CallEntry(misalign, record->dispatcher, record, opcode, index, value, ptr, opt);
}

void Instance::SetSampleRate(float sampleRate) {
    Dispatch(se_sdk::SEMOD_SET_SAMPLE_RATE, 0, 0, nullptr, sampleRate);
}

void Instance::SetBlockSize(std::int32_t blockSize) {
    Dispatch(se_sdk::SEMOD_SET_BLOCK_SIZE, 0, blockSize);
}

void Instance::Open() { Dispatch(se_sdk::SEMOD_OPEN); }

void Instance::Start() {
    SetSampleRate(m_options.sampleRate);
    SetBlockSize(m_options.blockSize);
    Open();
}

void Instance::Resume(std::int32_t index) { Dispatch(se_sdk::SEMOD_RESUME, index); }

se_sdk::HostWord Instance::Close() {
    const se_sdk::HostWord result = Dispatch(se_sdk::SEMOD_CLOSE);
    detail::UnregisterRecord(m_record);
    m_record = nullptr;
    m_held.clear();
    return result;
}

void Instance::AddEvent(const se_sdk::HostEvent& event) {
    if (m_generation == Generation::One) {
        se_sdk::HostEvent copy = event;  // the module copies it during the call
        Dispatch(se_sdk::SEMOD_ADD_EVENT, 0, 0, &copy);
        return;
    }
    // After every held event due at the same time or earlier.
    const std::int32_t due = ClockDistance(m_clock, event.time_stamp);
    const auto place = std::upper_bound(m_held.begin(), m_held.end(), due,
                                        [this](std::int32_t time, const se_sdk::HostEvent& held) {
                                            return time < ClockDistance(m_clock, held.time_stamp);
                                        });
    m_held.insert(place, event);
}

void Instance::PinChange(std::int32_t pin, std::int32_t status, std::int32_t value,
                         std::uint32_t at) {
    se_sdk::HostEvent event;
    event.time_stamp = at;
    event.event_type = se_sdk::EVENT_PIN_CHANGE;
    event.value = status;
    event.value2 = value;
    event.extra = pin;
    AddEvent(event);
}

void Instance::SetListValue(std::int32_t pin, std::int32_t value, std::uint32_t at) {
    PinChange(pin, se_sdk::PIN_STATUS_ONE_CHANGE, value, at);
}

bool Instance::Process(std::int32_t offset, std::int32_t frames) {
    if (m_record == nullptr) throw std::logic_error("process call to a closed instance");
    if (frames < 1 || offset < 0 || offset > m_bufferFrames - frames) {
        throw std::out_of_range("process range " + std::to_string(offset) + "+" +
                                std::to_string(frames) + " outside buffers of " +
                                std::to_string(m_bufferFrames));
    }
    m_lastOffset = offset;
    m_lastFrames = frames;
    if (m_options.honourSleep && m_sleeping) {
        const bool pending = m_generation == Generation::One
                                 ? Dispatch(se_sdk::SEMOD_QUEUE_EMPTY) == 0
                                 : !m_held.empty();
        if (!pending) {
            ++m_skippedCalls;
            m_clock += static_cast<std::uint32_t>(frames);
            return false;
        }
        m_sleeping = false;
        Resume(0);
    }
    FillSignals(offset, frames);

    if (m_generation == Generation::One) {
        CallProcess(offset, frames);
        m_clock += static_cast<std::uint32_t>(frames);
        return true;
    }
    // Generation 2: the host cuts the block at each due event.
    std::int32_t left = frames;
    while (!m_held.empty()) {
        const std::int32_t due =
            std::max<std::int32_t>(ClockDistance(m_clock, m_held.front().time_stamp), 0);
        if (due >= left) break;
        if (due > 0) {
            CallProcess(offset, due);
            offset += due;
            left -= due;
            m_clock += static_cast<std::uint32_t>(due);
        }
        const se_sdk::HostEvent event = m_held.front();
        m_held.erase(m_held.begin());
        CallEvent(event);
        if (m_record == nullptr) return true;
    }
    CallProcess(offset, left);
    m_clock += static_cast<std::uint32_t>(left);
    return true;
}

void Instance::CallProcess(std::int32_t offset, std::int32_t frames) {
    ModuleCall call;
    call.kind = ModuleCall::Process;
    call.bufferOffset = offset;
    call.sampleFrames = frames;
    call.clock = m_clock;
    m_trace.push_back(call);
    const bool misalign = m_options.misalignStack;
    if (m_generation == Generation::One) {
        se_sdk::ModuleRecord* record = record1();
        RunEntry([&] { CallEntry(misalign, record->process, record, offset, frames); });
        return;
    }
    // Read afresh: the module may have changed its routine since the last piece.
    gate::ModuleRecord* record = record2();
    RunEntry([&] { CallEntry(misalign, record->process, record->object, offset, frames); });
}

template <class Call>
void Instance::RunEntry(const Call& call) {
    if (m_entryWindow == nullptr) {
        call();
        return;
    }
    m_entryWindow->Run(call);
}

void Instance::CallEvent(const se_sdk::HostEvent& event) {
    ModuleCall call;
    call.kind = ModuleCall::Event;
    call.event = event;
    call.clock = m_clock;
    m_trace.push_back(call);
    gate::ModuleRecord* record = record2();
    const se_sdk::HostEvent* block = &event;  // read by the module during the call only
    RunEntry(
        [&] { CallEntry(m_options.misalignStack, record->eventHandler, record->object, block); });
}

void Instance::FillSignals(std::int32_t offset, std::int32_t frames) {
    for (auto& buffer : m_buffers) {
        if (buffer == nullptr || buffer->source == PinBuffer::Source::Buffer) continue;
        float* samples =
            buffer->storage.data() + std::max<std::int32_t>(m_options.guardFrames, 0) + offset;
        for (std::int32_t i = 0; i < frames; ++i) {
            if (buffer->source == PinBuffer::Source::Signal) {
                samples[i] = buffer->signal(m_clock + static_cast<std::uint32_t>(i));
            } else {
                const auto at = static_cast<std::size_t>(i);
                samples[i] = at < buffer->samples.size() ? buffer->samples[at] : 0.0f;
            }
        }
    }
}

Instance::PinBuffer* Instance::AudioBuffer(std::int32_t pin) {
    if (pin < 0 || pin >= static_cast<std::int32_t>(m_buffers.size())) return nullptr;
    return m_buffers[static_cast<std::size_t>(pin)].get();
}

const Instance::PinBuffer* Instance::AudioBuffer(std::int32_t pin) const {
    if (pin < 0 || pin >= static_cast<std::int32_t>(m_buffers.size())) return nullptr;
    return m_buffers[static_cast<std::size_t>(pin)].get();
}

float* Instance::Buffer(std::int32_t pin) {
    PinBuffer* buffer = AudioBuffer(pin);
    if (buffer == nullptr) return nullptr;
    return buffer->storage.data() + std::max<std::int32_t>(m_options.guardFrames, 0);
}

const float* Instance::Buffer(std::int32_t pin) const {
    const PinBuffer* buffer = AudioBuffer(pin);
    if (buffer == nullptr) return nullptr;
    return buffer->storage.data() + std::max<std::int32_t>(m_options.guardFrames, 0);
}

namespace {
[[noreturn]] void NoAudioPin(std::int32_t pin) {
    throw std::invalid_argument("pin " + std::to_string(pin) + " has no sample buffer");
}
}  // namespace

void Instance::SetInputConstant(std::int32_t pin, float sample) {
    PinBuffer* buffer = AudioBuffer(pin);
    if (buffer == nullptr) NoAudioPin(pin);
    buffer->source = PinBuffer::Source::Buffer;
    buffer->signal = nullptr;
    buffer->samples.clear();
    std::fill_n(Buffer(pin), m_bufferFrames, sample);
}

void Instance::SetInputSignal(std::int32_t pin, std::function<float(std::uint32_t clock)> signal) {
    PinBuffer* buffer = AudioBuffer(pin);
    if (buffer == nullptr) NoAudioPin(pin);
    buffer->source = PinBuffer::Source::Signal;
    buffer->signal = std::move(signal);
    buffer->samples.clear();
}

void Instance::SetInputSamples(std::int32_t pin, std::vector<float> samples) {
    PinBuffer* buffer = AudioBuffer(pin);
    if (buffer == nullptr) NoAudioPin(pin);
    buffer->source = PinBuffer::Source::Samples;
    buffer->signal = nullptr;
    buffer->samples = std::move(samples);
}

std::vector<float> Instance::Read(std::int32_t pin, std::int32_t offset,
                                  std::int32_t frames) const {
    const float* samples = Buffer(pin);
    if (samples == nullptr) NoAudioPin(pin);
    if (frames < 0 || offset < 0 || offset > m_bufferFrames - frames) {
        throw std::out_of_range("read outside the buffer");
    }
    return std::vector<float>(samples + offset, samples + offset + frames);
}

std::vector<float> Instance::ReadLast(std::int32_t pin) const {
    return Read(pin, m_lastOffset, m_lastFrames);
}

bool Instance::GuardsIntact() const {
    const std::int32_t guard = std::max<std::int32_t>(m_options.guardFrames, 0);
    for (const auto& buffer : m_buffers) {
        if (buffer == nullptr) continue;
        const std::vector<float>& s = buffer->storage;
        for (std::int32_t i = 0; i < guard; ++i) {
            if (!IsGuard(s[static_cast<std::size_t>(i)]) ||
                !IsGuard(s[s.size() - 1 - static_cast<std::size_t>(i)])) {
                return false;
            }
        }
    }
    return true;
}

std::int32_t Instance::ReportedStatus(std::int32_t pin) const {
    if (pin < 0 || pin >= static_cast<std::int32_t>(m_reportedStatus.size())) return -1;
    return m_reportedStatus[static_cast<std::size_t>(pin)];
}

std::int32_t Instance::HeldValue(std::int32_t pin) const {
    if (pin < 0 || pin >= static_cast<std::int32_t>(m_heldValues.size())) return 0;
    return m_heldValues[static_cast<std::size_t>(pin)];
}

se_sdk::HostWord Instance::OnHostCall(std::int32_t opcode, std::int32_t index,
                                      se_sdk::HostWord value, void* ptr, float opt) {
    HostCall call;
    call.opcode = opcode;
    call.index = index;
    call.value = value;
    call.ptr = static_cast<se_sdk::HostWord>(reinterpret_cast<std::uintptr_t>(ptr));
    call.opt = opt;
    call.clock = m_clock;
    m_log.Add(call);

    const bool known = index >= 0 && index < m_pinCount;
    const auto at = static_cast<std::size_t>(index);
    switch (opcode) {
        case se_sdk::SEHOST_PIN_STATUS:
            if (known) m_reportedStatus[at] = static_cast<std::int32_t>(value);
            return 0;
        case se_sdk::SEHOST_PIN_VALUE:
            if (known) m_heldValues[at] = static_cast<std::int32_t>(value);
            return 0;
        case se_sdk::SEHOST_SAMPLE_CLOCK:
            return static_cast<se_sdk::HostWord>(m_clock);
        case se_sdk::SEHOST_PIN_BUFFER:
            return static_cast<se_sdk::HostWord>(reinterpret_cast<std::uintptr_t>(Buffer(index)));
        case se_sdk::SEHOST_SLEEP:
            m_sleeping = true;
            ++m_sleepRequests;
            return 0;
        case se_sdk::SEHOST_PIN_COUNT:
            return m_pinCount;
        case se_sdk::SEHOST_PROCESS_CHANGED:
            ++m_processChanges;
            return 0;
        default:
            return 0;
    }
}

}  // namespace host
