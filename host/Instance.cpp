/*
 * Instance wraps a Driver and adds the host-side state around it. BindPins reads the pin
 * descriptions, gives each audio pin a buffer with guard samples on both sides and hands the
 * driver one address per host pin. Process checks the range and passes it to the driver. Through
 * the DriverObserver hooks, BeforeBlock refills signal and sample inputs, HearHostCall logs the
 * module's calls and keeps its statuses and values, and OnModuleCall traces calls into the module.
 * GuardsIntact recomputes the guard pattern from the seed and compares it bit for bit, so BindPins
 * must run before any buffer, input or guard call.
 */
#include "host/Instance.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "host/EntryCall.h"
#include "host/GuardSample.h"
#include "se_sdk/EventCodes.h"
#include "se_sdk/PinCodes.h"

namespace host {

// Storage is laid out as guardFrames guards, then the frames, then guardFrames more guards. Source
// tells BeforeBlock what to do: Buffer leaves the storage as written, Signal uses `signal`, and
// Samples uses `samples`. Only the member that matches the source is kept set.
struct Instance::PinBuffer {
    enum class Source { Buffer, Signal, Samples };
    std::vector<float> storage;  // guard, frames, guard
    Source source = Source::Buffer;
    std::function<float(std::uint32_t)> signal;
    std::vector<float> samples;
};

namespace {

// Only these three options concern the driver; the rest stay with the Instance.
DriverOptions ForDriver(const InstanceOptions& options) {
    DriverOptions driver;
    driver.startClock = options.startClock;
    driver.honourSleep = options.honourSleep;
    driver.misalignStack = options.misalignStack;
    return driver;
}

}  // namespace

// m_options and m_guards are declared before m_driver, so both are built first. The observer is
// set at once so that every host call the driver hears reaches HearHostCall.
Instance::Instance(Generation generation, void* record, const InstanceOptions& options)
    : m_options(options), m_guards(options.guardSeed), m_driver(generation, record, ForDriver(options)) {
    m_driver.SetObserver(this);
}

Instance::~Instance() = default;  // the driver closes the module

// The cast is made only when the generation matches, so a generation 2 record is never read as a
// generation 1 one.
se_sdk::ModuleRecord* Instance::record1() const {
    return generation() == Generation::One ? static_cast<se_sdk::ModuleRecord*>(record()) : nullptr;
}

se_sdk2::ModuleRecord* Instance::record2() const {
    return generation() == Generation::Two ? static_cast<se_sdk2::ModuleRecord*>(record()) : nullptr;
}

// A negative pinCount option means the described pin count. The buffer length is bufferFrames, or
// blockSize when that is 0, and never below 1. For example, bufferFrames 0 with blockSize 1024
// gives 1024 frames, and both 0 give 1. Each storage holds frames plus twice the guard, so 1024
// frames with 16 guard frames take 1056 floats. The addresses point into these vectors, so the
// vectors must not be resized afterwards.
void Instance::BindPins() {
    m_pins = m_driver.ReadPins();
    m_pinCount = m_options.pinCount >= 0 ? m_options.pinCount : HostPinCount(m_pins);
    m_bufferFrames = m_options.bufferFrames > 0 ? m_options.bufferFrames : m_options.blockSize;
    if (m_bufferFrames < 1) m_bufferFrames = 1;
    const std::int32_t guard = std::max<std::int32_t>(m_options.guardFrames, 0);

    // A second call starts over: the old buffers, the reported statuses (-1) and the held values
    // (0) are all dropped.
    m_buffers.clear();
    m_buffers.resize(static_cast<std::size_t>(m_pinCount));
    m_addresses.assign(static_cast<std::size_t>(m_pinCount), nullptr);
    m_reportedStatus.assign(static_cast<std::size_t>(m_pinCount), -1);
    m_heldValues.assign(static_cast<std::size_t>(m_pinCount), 0);
    for (std::int32_t p = 0; p < m_pinCount; ++p) {
        // Pins that are not audio keep a null buffer and a null address.
        if (PinDatatype(p) != se_sdk::DATATYPE_AUDIO) continue;
        auto buffer = std::make_unique<PinBuffer>();
        buffer->storage.assign(
            static_cast<std::size_t>(m_bufferFrames) + 2 * static_cast<std::size_t>(guard), 0.0f);
        for (std::int32_t i = 0; i < guard; ++i) {
            // Guard positions are counted from the first frame. With guard 16 the leading guards
            // are positions -16 to -1 and the trailing ones are frames to frames+15. GuardsIntact
            // rebuilds exactly these positions.
            buffer->storage[static_cast<std::size_t>(i)] = m_guards.Outside(p, i - guard);
            buffer->storage[static_cast<std::size_t>(guard + m_bufferFrames + i)] =
                m_guards.Outside(p, m_bufferFrames + i);
        }
        m_addresses[static_cast<std::size_t>(p)] = buffer->storage.data() + guard;
        m_buffers[static_cast<std::size_t>(p)] = std::move(buffer);
    }
    // The driver receives the data of m_addresses, so that vector has to outlive the binding
    // unchanged.
    m_driver.SetPins(m_pins, m_pinCount, m_addresses.data());
}

// ForHostPin maps a host pin, repeated pins included, to its description. Out-of-range or
// undescribed pins answer kUnboundDatatype.
std::int32_t Instance::PinDatatype(std::int32_t pin) const {
    if (pin < 0 || pin >= m_pinCount) return se_sdk::kUnboundDatatype;
    const PinDescription* description = ForHostPin(m_pins, pin);
    return description != nullptr ? description->datatype : se_sdk::kUnboundDatatype;
}

// A closed instance throws here instead of passing the call to the driver.
se_sdk::HostWord Instance::Dispatch(std::int32_t opcode, std::int32_t index, se_sdk::HostWord value,
                                    void* ptr, float opt) {
    if (closed()) throw std::logic_error("dispatch to a closed instance");
    return m_driver.Dispatch(opcode, index, value, ptr, opt);
}

// The sample rate travels in the float argument, not in the value word.
void Instance::SetSampleRate(float sampleRate) {
    Dispatch(se_sdk::SEMOD_SET_SAMPLE_RATE, 0, 0, nullptr, sampleRate);
}

void Instance::SetBlockSize(std::int32_t blockSize) {
    Dispatch(se_sdk::SEMOD_SET_BLOCK_SIZE, 0, blockSize);
}

void Instance::Open() { Dispatch(se_sdk::SEMOD_OPEN); }

// The order matters: the rate and block size are sent before SEMOD_OPEN.
void Instance::Start() {
    SetSampleRate(m_options.sampleRate);
    SetBlockSize(m_options.blockSize);
    Open();
}

void Instance::Resume(std::int32_t index) { Dispatch(se_sdk::SEMOD_RESUME, index); }

se_sdk::HostWord Instance::Close() {
    if (closed()) throw std::logic_error("dispatch to a closed instance");
    return m_driver.Close();
}

void Instance::AddEvent(const se_sdk::HostEvent& event) { m_driver.AddEvent(event); }

void Instance::PinChange(std::int32_t pin, std::int32_t status, std::int32_t value,
                         std::uint32_t at) {
    m_driver.PinChange(pin, status, value, at);
}

// A list value is sent as a one-off pin change that carries the value.
void Instance::SetListValue(std::int32_t pin, std::int32_t value, std::uint32_t at) {
    PinChange(pin, se_sdk::PIN_STATUS_ONE_CHANGE, value, at);
}

// Writing the test as offset > bufferFrames - frames avoids the overflow of offset + frames. For
// example, with 1024 frames, offset 1000 and 30 frames fail because 1000 > 994. Zero frames are
// rejected. The range is recorded for ReadLast before the driver runs.
bool Instance::Process(std::int32_t offset, std::int32_t frames) {
    if (closed()) throw std::logic_error("process call to a closed instance");
    if (frames < 1 || offset < 0 || offset > m_bufferFrames - frames) {
        throw std::out_of_range("process range " + std::to_string(offset) + "+" +
                                std::to_string(frames) + " outside buffers of " +
                                std::to_string(m_bufferFrames));
    }
    m_lastOffset = offset;
    m_lastFrames = frames;
    return m_driver.Process(offset, frames);
}

// Only Signal and Samples inputs are rewritten, and only over the given range. Signal inputs are
// read at Clock()+i. Samples inputs are indexed from the range's start, so every block replays the
// vector from its first sample and gets 0 past its end.
void Instance::BeforeBlock(std::int32_t offset, std::int32_t frames) {
    for (auto& buffer : m_buffers) {
        if (buffer == nullptr || buffer->source == PinBuffer::Source::Buffer) continue;
        float* samples =
            buffer->storage.data() + std::max<std::int32_t>(m_options.guardFrames, 0) + offset;
        for (std::int32_t i = 0; i < frames; ++i) {
            if (buffer->source == PinBuffer::Source::Signal) {
                samples[i] = buffer->signal(Clock() + static_cast<std::uint32_t>(i));
            } else {
                const auto at = static_cast<std::size_t>(i);
                samples[i] = at < buffer->samples.size() ? buffer->samples[at] : 0.0f;
            }
        }
    }
}

// Answers null for indices outside the buffers, for non-audio pins and before BindPins.
Instance::PinBuffer* Instance::AudioBuffer(std::int32_t pin) {
    if (pin < 0 || pin >= static_cast<std::int32_t>(m_buffers.size())) return nullptr;
    return m_buffers[static_cast<std::size_t>(pin)].get();
}

const Instance::PinBuffer* Instance::AudioBuffer(std::int32_t pin) const {
    if (pin < 0 || pin >= static_cast<std::int32_t>(m_buffers.size())) return nullptr;
    return m_buffers[static_cast<std::size_t>(pin)].get();
}

// Points past the leading guard, at frame 0.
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

// Switching to Buffer makes BeforeBlock leave the storage alone. The fill covers all bufferFrames
// frames but none of the guards.
void Instance::SetInputConstant(std::int32_t pin, float sample) {
    PinBuffer* buffer = AudioBuffer(pin);
    if (buffer == nullptr) NoAudioPin(pin);
    buffer->source = PinBuffer::Source::Buffer;
    buffer->signal = nullptr;
    buffer->samples.clear();
    std::fill_n(Buffer(pin), m_bufferFrames, sample);
}

// Storage outside the ranges later processed keeps whatever it held before.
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

// Unlike Process, frames 0 is allowed here and gives an empty vector. The same subtraction keeps
// the bound check from overflowing.
std::vector<float> Instance::Read(std::int32_t pin, std::int32_t offset,
                                  std::int32_t frames) const {
    const float* samples = Buffer(pin);
    if (samples == nullptr) NoAudioPin(pin);
    if (frames < 0 || offset < 0 || offset > m_bufferFrames - frames) {
        throw std::out_of_range("read outside the buffer");
    }
    return std::vector<float>(samples + offset, samples + offset + frames);
}

// Before any Process call the recorded range is 0 and 0, so the answer is empty.
std::vector<float> Instance::ReadLast(std::int32_t pin) const {
    return Read(pin, m_lastOffset, m_lastFrames);
}

// The comparison is by bits, not by ==, so signed zeros and NaNs compare exactly. The first
// mismatching guard ends the scan with false.
bool Instance::GuardsIntact() const {
    const std::int32_t guard = std::max<std::int32_t>(m_options.guardFrames, 0);
    for (std::int32_t p = 0; p < static_cast<std::int32_t>(m_buffers.size()); ++p) {
        const auto& buffer = m_buffers[static_cast<std::size_t>(p)];
        if (buffer == nullptr) continue;
        const std::vector<float>& s = buffer->storage;
        for (std::int32_t i = 0; i < guard; ++i) {
            if (!GuardPattern::SameBits(s[static_cast<std::size_t>(i)],
                                        m_guards.Outside(p, i - guard)) ||
                !GuardPattern::SameBits(s[static_cast<std::size_t>(guard + m_bufferFrames + i)],
                                        m_guards.Outside(p, m_bufferFrames + i))) {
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

// Every call is logged, including those whose index lies outside the pins. Only in-range calls
// update the status or value tables, with the value word narrowed to 32 bits.
void Instance::HearHostCall(const HostCall& call) {
    m_log.Add(call);
    if (call.index < 0 || call.index >= m_pinCount) return;
    const auto at = static_cast<std::size_t>(call.index);
    if (call.opcode == se_sdk::SEHOST_PIN_STATUS) {
        m_reportedStatus[at] = static_cast<std::int32_t>(call.value);
    } else if (call.opcode == se_sdk::SEHOST_PIN_VALUE) {
        m_heldValues[at] = static_cast<std::int32_t>(call.value);
    }
}

}  // namespace host
