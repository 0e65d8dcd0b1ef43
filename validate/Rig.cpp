/*
 * Drives one module instance for the validator and checks each of its process calls against the
 * host's rules. Create makes the record through the plug-in's entries, wraps it in a
 * host::Instance and binds its pins; the constructor then gives every pin a plan starting with its
 * constant default and takes a snapshot of each buffer's guard values. A check calls Start, then
 * mixes SetSignal, Send and AliasOutput with calls to Process. Process fills the buffers from the
 * plans and guards, runs the module, retires events that fell due, and then runs VerifyBuffers and
 * VerifyHostCalls on the result. Every instance, process call, event and sample is added to the
 * context's shared figures.
 */
#include "validate/Rig.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "host/ClockDistance.h"
#include "host/EntryCall.h"
#include "host/Plugin.h"
#include "se_sdk/EventCodes.h"
#include "se_sdk/PinCodes.h"
#include "validate/Check.h"
#include "validate/Probe.h"

namespace validate {
namespace {

// The host's callback with the real-time probe paused: what the emulator
// does to answer a module is not the module's doing.
se_sdk::HostWord SE_CDECL PausingCallback(void* record, std::int32_t opcode, std::int32_t index,
                                          se_sdk::HostWord value, void* ptr, float opt) noexcept {
    // The pause lasts until the return, so the host's work in answering is left out of the probe's
    // counts even when the module calls back from inside a measured entry.
    const RealtimePause pause;
    return host::Plugin::Callback()(record, opcode, index, value, ptr, opt);
}

// Null for opcodes outside this list; VerifyHostCalls reports those as absent from the module's
// generation.
const char* OpcodeName(std::int32_t opcode) {
    switch (opcode) {
        case se_sdk::SEHOST_PIN_STATUS:
            return "SEHOST_PIN_STATUS";
        case se_sdk::SEHOST_PIN_VALUE:
            return "SEHOST_PIN_VALUE";
        case se_sdk::SEHOST_SAMPLE_CLOCK:
            return "SEHOST_SAMPLE_CLOCK";
        case se_sdk::SEHOST_PIN_BUFFER:
            return "SEHOST_PIN_BUFFER";
        case se_sdk::SEHOST_SLEEP:
            return "SEHOST_SLEEP";
        case se_sdk::SEHOST_PIN_COUNT:
            return "SEHOST_PIN_COUNT";
        case se_sdk::SEHOST_PROCESS_CHANGED:
            return "SEHOST_PROCESS_CHANGED";
        default:
            return nullptr;
    }
}

// Null makes VerifyHostCalls print the raw opcode number instead.
const char* DispatcherName(std::int32_t opcode) {
    switch (opcode) {
        case se_sdk::SEMOD_OPEN:
            return "SEMOD_OPEN";
        case se_sdk::SEMOD_SET_SAMPLE_RATE:
            return "SEMOD_SET_SAMPLE_RATE";
        case se_sdk::SEMOD_SET_BLOCK_SIZE:
            return "SEMOD_SET_BLOCK_SIZE";
        case se_sdk::SEMOD_RESUME:
            return "SEMOD_RESUME";
        case se_sdk::SEMOD_ADD_EVENT:
            return "SEMOD_ADD_EVENT";
        default:
            return nullptr;
    }
}

}  // namespace

// Made as Plugin::CreateInstance makes an instance, but with the pausing
// callback (or none), which the module keeps for its whole life.
std::unique_ptr<Rig> Rig::Create(CheckContext& context, const RigOptions& options) {
    const host::Entries& entries = context.plugin().entries();
    // Without a callback the module receives null, and VerifyHostCalls then leaves out the check
    // for an unannounced routine change.
    const se_sdk::HostCallback callback = options.withCallback ? &PausingCallback : nullptr;
    void* record = host::CreateModule(entries, false, callback, context.moduleIndex());
    // A missing record returns before anything is counted in the figures.
    if (record == nullptr) return nullptr;
    host::InstanceOptions instanceOptions = context.ModuleOptions();
    instanceOptions.sampleRate = options.sampleRate;
    instanceOptions.blockSize = options.blockSize;
    // 0 means the block size, and at least one frame is kept; e.g. bufferFrames 0 with blockSize 0
    // gives 1.
    instanceOptions.bufferFrames =
        options.bufferFrames > 0 ? options.bufferFrames : std::max(options.blockSize, 1);
    instanceOptions.startClock = options.startClock;
    instanceOptions.honourSleep = options.honourSleep;
    instanceOptions.pinCount = options.pinCount;
    instanceOptions.guardSeed = context.guardSeed();
    auto instance = std::make_unique<host::Instance>(entries.generation, record, instanceOptions);
    // An instance already closed after construction is treated like a missing record: null, and
    // not counted.
    if (instance->closed()) return nullptr;
    instance->BindPins();
    ++context.figures().instances;
    return std::unique_ptr<Rig>(new Rig(context, std::move(instance), options));
}

Rig::Rig(CheckContext& context, std::unique_ptr<host::Instance> instance, const RigOptions& options)
    : m_figures(context.figures()),
      m_instance(std::move(instance)),
      m_options(options),
      m_roles(context.roles()) {
    // Both tables are indexed by host pin, and every pin starts aliased to its own buffer.
    m_plans.resize(m_roles.pins().size());
    m_alias.resize(m_roles.pins().size());
    for (std::size_t pin = 0; pin < m_roles.pins().size(); ++pin) {
        m_alias[pin] = static_cast<std::int32_t>(pin);
        // Every plan starts with a change at startClock, and SetSignal always appends one after
        // popping, so a plan is never empty; PrepareBuffers and VerifyBuffers rely on this when
        // they index changes[current] without a check.
        m_plans[pin].changes.emplace_back(options.startClock,
                                          Signal::Constant(m_roles.pins()[pin].DefaultSample()));
    }
    // Only with this option does the instance send its entry calls through Run.
    if (options.measureEntries) m_instance->SetEntryWindow(this);
    // The guard values are copied once for the whole buffer of each pin that has one; a pin
    // without a buffer keeps empty vectors, and the later loops skip it.
    const std::int32_t size = m_instance->BufferFrames();
    m_outside.resize(m_plans.size());
    m_unwritten.resize(m_plans.size());
    for (std::int32_t pin = 0; pin < m_roles.count(); ++pin) {
        if (m_instance->Buffer(pin) == nullptr) continue;
        auto& outside = m_outside[static_cast<std::size_t>(pin)];
        auto& unwritten = m_unwritten[static_cast<std::size_t>(pin)];
        for (std::int32_t i = 0; i < size; ++i) {
            outside.push_back(m_instance->Guards().Outside(pin, i));
            unwritten.push_back(m_instance->Guards().Unwritten(pin, i));
        }
    }
}

Rig::~Rig() = default;

void Rig::Start() { m_instance->Start(); }

void Rig::Close() {
    // Closing a rig that is already closed does nothing, so Close may be called more than once.
    if (!m_instance->closed()) m_instance->Close();
}

void Rig::SetSignal(std::int32_t pin, const Signal& signal, std::uint32_t from) {
    auto& changes = m_plans.at(static_cast<std::size_t>(pin)).changes;
    // Later changes than `from` are replaced.
    while (!changes.empty() && host::ClockDistance(from, changes.back().first) >= 0) {
        changes.pop_back();
    }
    changes.emplace_back(from, signal);
}

void Rig::Send(const se_sdk::HostEvent& event) {
    // An event stamped exactly at Clock() is accepted; an earlier one throws, because it is the
    // validator's mistake and not the module's.
    if (host::ClockDistance(Clock(), event.time_stamp) < 0) {
        throw std::logic_error("the validator sent an event into the past");
    }
    // Kept so that Process can count how many of these events fall inside its block.
    m_sentTimes.push_back(event.time_stamp);
    ++m_figures.events;
    m_instance->AddEvent(event);
}

void Rig::SendPinChange(std::int32_t pin, std::int32_t status, std::int32_t value,
                        std::uint32_t at) {
    Send(host::PinChangeEvent(pin, status, value, at));
}

bool Rig::AliasOutput(std::int32_t output, std::int32_t input) {
    const host::PinDescription* description = ForHostPin(m_instance->pins(), output);
    if (description == nullptr || description->variable == nullptr) return false;
    float* address = m_instance->Buffer(input);
    if (address == nullptr) return false;
    // Writes the input buffer's address byte for byte into the output's variable slot, replacing
    // the buffer the instance bound there.
    std::memcpy(description->variable, &address, sizeof address);
    // From now on BufferOf, Output and VerifyBuffers read this output from the input's buffer.
    m_alias[static_cast<std::size_t>(output)] = input;
    return true;
}

std::int32_t Rig::BufferOf(std::int32_t pin) const {
    return m_alias[static_cast<std::size_t>(pin)];
}

const float* Rig::Output(std::int32_t pin) const {
    // Output points at the last call's offset in the aliased buffer, so it covers only the
    // processed range.
    return m_instance->Buffer(BufferOf(pin)) + m_lastOffset;
}

// Outside the range every buffer gets its guard values; inside it an output gets the unwritten
// sentinel, so a sample the module skips can be found afterwards, and an input gets its planned
// signal.
void Rig::PrepareBuffers(std::int32_t offset, std::int32_t frames) {
    const std::int32_t size = m_instance->BufferFrames();
    const std::uint32_t clock = Clock();
    for (std::int32_t pin = 0; pin < m_roles.count(); ++pin) {
        float* buffer = m_instance->Buffer(pin);
        if (buffer == nullptr) continue;
        const host::Pin& role = m_roles[pin];
        const float* outside = m_outside[static_cast<std::size_t>(pin)].data();
        // Covers [0, offset) and [offset + frames, size), leaving only the processed range to
        // fill.
        std::copy(outside, outside + offset, buffer);
        std::copy(outside + offset + frames, outside + size, buffer + offset + frames);
        if (role.output()) {
            const float* unwritten = m_unwritten[static_cast<std::size_t>(pin)].data();
            std::copy(unwritten + offset, unwritten + offset + frames, buffer + offset);
            continue;
        }
        auto& changes = m_plans[static_cast<std::size_t>(pin)].changes;
        std::size_t current = 0;
        // Only the latest change already in effect at the clock is kept, and the ones before it
        // are dropped because no later block needs them; e.g. changes at 0, 256 and 1024 at clock
        // 512 leave 256 and 1024.
        while (current + 1 < changes.size() &&
               host::ClockDistance(changes[current + 1].first, clock) >= 0) {
            ++current;
        }
        changes.erase(changes.begin(), changes.begin() + static_cast<std::ptrdiff_t>(current));
        current = 0;
        for (std::int32_t i = 0; i < frames; ++i) {
            const std::uint32_t at = clock + static_cast<std::uint32_t>(i);
            // Moves to a new change once its clock is reached; e.g. at clock 512 with 1024 frames,
            // samples 0..511 follow the change at 256 and samples 512 on follow the one at 1024.
            // At is given the absolute clock.
            while (current + 1 < changes.size() &&
                   host::ClockDistance(changes[current + 1].first, at) >= 0) {
                ++current;
            }
            buffer[offset + i] = changes[current].second.At(at);
        }
    }
}

bool Rig::VerifyBuffers(std::int32_t offset, std::int32_t frames, std::uint32_t start,
                        std::string* failure) const {
    const std::int32_t size = m_instance->BufferFrames();
    // Marks every buffer an output's variable points at; after AliasOutput this includes an
    // input's buffer, and that input is then spared the unchanged-input check.
    std::vector<bool> written(m_roles.pins().size(), false);  // buffers an output wrote into
    for (std::int32_t pin = 0; pin < m_roles.count(); ++pin) {
        if (m_roles[pin].output() && m_instance->Buffer(BufferOf(pin)) != nullptr) {
            written[static_cast<std::size_t>(BufferOf(pin))] = true;
        }
    }
    std::ostringstream text;
    for (std::int32_t pin = 0; pin < m_roles.count(); ++pin) {
        const float* buffer = m_instance->Buffer(pin);
        if (buffer == nullptr) continue;
        const host::Pin& role = m_roles[pin];
        const float* outside = m_outside[static_cast<std::size_t>(pin)].data();
        for (std::int32_t i = 0; i < size; ++i) {
            // Jumps over the processed range in one step; e.g. with offset 0 and frames equal to
            // the buffer size, the loop ends at once.
            if (i == offset) i = offset + frames;
            if (i >= size) break;
            if (!SameBits(buffer[i], outside[i])) {
                text << "pin " << pin << " \"" << role.name << "\": sample " << i
                     << " outside the processed range " << offset << ".." << offset + frames - 1
                     << " was written (" << SampleText(buffer[i]) << ")";
                *failure = text.str();
                return false;
            }
        }
        if (written[static_cast<std::size_t>(pin)]) continue;
        if (role.output()) continue;
        // An input nobody aliased must hold exactly what the host put there.
        const auto& changes = m_plans[static_cast<std::size_t>(pin)].changes;
        std::size_t current = 0;
        for (std::int32_t i = 0; i < frames; ++i) {
            const std::uint32_t at = start + static_cast<std::uint32_t>(i);
            while (current + 1 < changes.size() &&
                   host::ClockDistance(changes[current + 1].first, at) >= 0) {
                ++current;
            }
            if (!SameBits(buffer[offset + i], changes[current].second.At(at))) {
                text << "input pin " << pin << " \"" << role.name << "\": sample " << offset + i
                     << " was changed by the module";
                *failure = text.str();
                return false;
            }
        }
    }
    // Each output is checked in the buffer it is aliased to; any processed sample still bit-equal
    // to its sentinel counts as not written.
    for (std::int32_t pin = 0; pin < m_roles.count(); ++pin) {
        if (!m_roles[pin].output()) continue;
        const float* buffer = m_instance->Buffer(BufferOf(pin));
        if (buffer == nullptr) continue;
        const float* unwritten = m_unwritten[static_cast<std::size_t>(BufferOf(pin))].data();
        for (std::int32_t i = offset; i < offset + frames; ++i) {
            if (SameBits(buffer[i], unwritten[i])) {
                text << "output pin " << pin << " \"" << m_roles[pin].name << "\": sample " << i
                     << " of the processed range " << offset << ".." << offset + frames - 1
                     << " was not written";
                *failure = text.str();
                return false;
            }
        }
    }
    // The guard zones are checked last, so a failure the per-sample checks already found keeps its
    // more specific message.
    if (!m_instance->GuardsIntact()) {
        *failure = "a guard zone around a buffer was written";
        return false;
    }
    return true;
}

bool Rig::VerifyHostCalls(std::uint32_t start, std::uint32_t end, std::string* failure) const {
    // Generation One may not call SEHOST_PROCESS_CHANGED, and the later generation may not call
    // SEHOST_PIN_VALUE; the check below depends on this flag.
    const bool first = m_instance->generation() == host::Generation::One;
    const host::Driver::UnannouncedRoutine& routine = m_instance->UnannouncedRoutineChange();
    // Reported only when a callback was given, because without one the module has no way to
    // announce the change.
    if (routine.seen && m_options.withCallback) {
        std::ostringstream text;
        text << "the module changed the process routine in its record during ";
        // -1 and -2 stand for the process call and the event entry; any other value is a
        // dispatcher opcode.
        if (routine.opcode == -1) {
            text << "the process call at clock " << routine.clock;
        } else if (routine.opcode == -2) {
            text << "the event entry (event type " << routine.event.event_type << " for pin "
                 << routine.event.extra << " at clock " << routine.event.time_stamp << ")";
        } else {
            const char* name = DispatcherName(routine.opcode);
            text << (name != nullptr ? name : "dispatcher opcode ") ;
            if (name == nullptr) text << routine.opcode;
        }
        text << " without SEHOST_PROCESS_CHANGED: a host that keeps the announced routine "
                "goes on calling the old one (SelectProcessRoutine changes it and tells the host)";
        *failure = text.str();
        return false;
    }
    for (const host::HostCall& call : m_instance->Log().All()) {
        std::ostringstream text;
        const char* name = OpcodeName(call.opcode);
        // The conditions are tested in order and the first one that matches sets the message; a
        // call that matches none is accepted.
        if (name == nullptr || (first && call.opcode == se_sdk::SEHOST_PROCESS_CHANGED) ||
            (!first && call.opcode == se_sdk::SEHOST_PIN_VALUE)) {
            text << "the module called the host with opcode " << call.opcode
                 << ", which its frame generation does not have";
        } else if ((call.opcode == se_sdk::SEHOST_PIN_STATUS ||
                    call.opcode == se_sdk::SEHOST_PIN_VALUE ||
                    call.opcode == se_sdk::SEHOST_PIN_BUFFER) &&
                   (call.index < 0 || call.index >= m_instance->pinCount())) {
            text << name << " for pin " << call.index << ", which does not exist";
        } else if (call.opcode == se_sdk::SEHOST_PIN_STATUS &&
                   (call.value < se_sdk::PIN_STATUS_STATIC ||
                    call.value > se_sdk::PIN_STATUS_STREAMING)) {
            text << "SEHOST_PIN_STATUS for pin " << call.index << " with status " << call.value;
        } else if (call.opcode == se_sdk::SEHOST_PIN_STATUS &&
                   (host::ClockDistance(start, static_cast<std::uint32_t>(call.ptr)) < 0 ||
                    host::ClockDistance(static_cast<std::uint32_t>(call.ptr), end) < 0)) {
            text << "SEHOST_PIN_STATUS for pin " << call.index << " at clock "
                 << static_cast<std::uint32_t>(call.ptr) << ", outside the block " << start << ".."
                 << end;
        } else {
            continue;
        }
        *failure = text.str();
        return false;
    }
    return true;
}

void Rig::Run(const std::function<void()>& call) {
    // The time covers the whole call, including opening and closing the window.
    const auto begin = std::chrono::steady_clock::now();
    RealtimeCounts counts;
    {
        const RealtimeWindow window;
        call();
        // The counts are read before the window closes; seconds and counts add up over every entry
        // the instance makes during one Process, and Process resets them first.
        counts = window.Counts();
    }
    m_lastSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    m_lastCounts.allocations += counts.allocations;
    m_lastCounts.releases += counts.releases;
    m_lastCounts.locks += counts.locks;
    m_lastCounts.blocking += counts.blocking;
}

bool Rig::Process(std::int32_t offset, std::int32_t frames, std::string* failure) {
    PrepareBuffers(offset, frames);
    const std::uint32_t start = Clock();
    // The log and trace are cleared so that the checks see only this call's host calls.
    m_instance->Log().Clear();
    m_instance->ClearTrace();
    m_lastCounts = RealtimeCounts();
    m_lastSeconds = 0.0;
    // False when the instance skips a sleeping module; no figures or checks follow, and Process
    // returns true.
    m_lastCalled = m_instance->Process(offset, frames);
    m_lastOffset = offset;
    m_lastFrames = frames;
    const std::uint32_t end = start + static_cast<std::uint32_t>(frames);
    m_lastDue = 0;
    if (m_lastCalled) {
        // Events before the block's end are gone; those inside it were due.
        const auto firstLater =
            std::partition(m_sentTimes.begin(), m_sentTimes.end(),
                           [end](std::uint32_t at) { return host::ClockDistance(at, end) > 0; });
        m_lastDue = static_cast<std::int32_t>(std::count_if(
            m_sentTimes.begin(), firstLater,
            [start](std::uint32_t at) { return host::ClockDistance(start, at) >= 0; }));
        m_sentTimes.erase(m_sentTimes.begin(), firstLater);
    }
    if (!m_lastCalled) return true;
    ++m_figures.blocks;
    m_figures.samples += static_cast<std::uint64_t>(frames);
    // E.g. 1024 frames at 44100 Hz add about 0.0232 seconds.
    m_figures.audioSeconds += frames / static_cast<double>(m_options.sampleRate);
    std::string why;
    // The host calls are checked only if the buffers pass, and their end bound is the clock as it
    // stands after the call.
    if (!VerifyBuffers(offset, frames, start, &why) || !VerifyHostCalls(start, Clock(), &why)) {
        std::ostringstream text;
        // The prefix gives the call's clock, offset, length and buffer size, so the failure can be
        // found in a replay.
        text << "process call at clock " << start << " (offset " << offset << ", " << frames
             << " samples, buffers of " << m_instance->BufferFrames() << "): " << why;
        *failure = text.str();
        return false;
    }
    return true;
}

}  // namespace validate
