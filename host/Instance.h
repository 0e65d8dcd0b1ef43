// One module instance driven as a host drives it. The Instance owns the
// sample buffers (one per audio pin, with guard zones on both sides), writes
// each buffer's address into the module variable its PinInfo names, answers
// the module's HostCallback calls and logs them, keeps the host's sample
// clock, and delivers timed events: generation 1 through SEMOD_ADD_EVENT
// (the frame splits blocks), generation 2 by splitting each process call at
// the events it holds and handing them to the record's event entry.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "gate/ModuleRecord2.h"
#include "host/CallLog.h"
#include "host/Description.h"
#include "host/Driver.h"
#include "se_sdk/HostCallback.h"
#include "se_sdk/ModuleRecord.h"

namespace host {

struct InstanceOptions {
    float sampleRate = 44100.0f;    // sent by Start()
    std::int32_t blockSize = 1024;  // sent by Start()
    std::int32_t bufferFrames = 0;  // samples per buffer; 0 means blockSize
    std::int32_t guardFrames = 16;  // guard samples before and after each buffer
    std::int32_t pinCount = -1;     // SEHOST_PIN_COUNT answer; -1: the described pins
    std::uint32_t startClock = 0;   // the host's sample clock at creation
    bool honourSleep = false;       // a sleeping instance with no event due is not called
    bool misalignStack = false;     // every entry call at 4 mod 16 (32-bit x86 only)
    std::int32_t moduleIndex = 0;   // generation 2: makeModule's and getModuleProperties' index
    std::int32_t kind = 1;          // generation 2: makeModule's kind
    se_sdk::HostWord hostData = 0;  // generation 2: makeModule's fourth argument
};

class Instance final : private DriverObserver {
public:
    // Made by Plugin::CreateInstance, around the record an entry answered;
    // closed() at once when the record cannot be driven.
    Instance(Generation generation, void* record, const InstanceOptions& options);
    ~Instance();  // closes the module if it is still alive
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    Generation generation() const { return m_driver.generation(); }
    const InstanceOptions& options() const { return m_options; }
    // The record the entry answered; null after Close.
    void* record() const { return m_driver.record(); }
    se_sdk::ModuleRecord* record1() const;  // null unless generation 1
    gate::ModuleRecord* record2() const;    // null unless generation 2

    // The pin descriptions this instance answered, and the host's pin count.
    const std::vector<PinDescription>& pins() const { return m_pins; }
    std::int32_t pinCount() const { return m_pinCount; }
    // Datatype of host pin `pin` (repeated pins included), or se_sdk::kUnboundDatatype.
    std::int32_t PinDatatype(std::int32_t pin) const;

    // Dispatcher. [host thread]
    se_sdk::HostWord Dispatch(std::int32_t opcode, std::int32_t index = 0,
                              se_sdk::HostWord value = 0, void* ptr = nullptr, float opt = 0.0f);
    void SetSampleRate(float sampleRate);
    void SetBlockSize(std::int32_t blockSize);
    void Open();
    // Sample rate and block size from the options, then Open.
    void Start();
    void Resume(std::int32_t index = 0);
    // SEMOD_CLOSE; answers the dispatcher's result. The record is gone afterwards.
    se_sdk::HostWord Close();
    bool closed() const { return m_driver.closed(); }

    // Timed events. Generation 1 sends them at once (the module copies them);
    // generation 2 holds them, in time order (equal times in the order added),
    // until a process call reaches them.
    void AddEvent(const se_sdk::HostEvent& event);
    void PinChange(std::int32_t pin, std::int32_t status, std::int32_t value, std::uint32_t at);
    void PinChange(std::int32_t pin, std::int32_t status, std::int32_t value = 0) {
        PinChange(pin, status, value, Clock());
    }
    // A list (or other value) pin's new value as a one-off change.
    void SetListValue(std::int32_t pin, std::int32_t value, std::uint32_t at);
    void SetListValue(std::int32_t pin, std::int32_t value) { SetListValue(pin, value, Clock()); }
    // Generation 2: the events the host still holds.
    const std::vector<se_sdk::HostEvent>& HeldEvents() const { return m_driver.HeldEvents(); }

    // Produces `frames` samples from `offset` in every buffer: fills the inputs
    // that carry a signal, calls the module (generation 2: the record's current
    // process for each piece between due events, the event entry for each
    // event), and advances the host clock by `frames`. Answers false when the
    // instance slept and was not called (honourSleep); a sleeping instance
    // with an event pending is sent SEMOD_RESUME first and called. An event
    // due at the block's end stays held for the next call; one already late
    // is handed over at the block's start. [audio thread]
    bool Process(std::int32_t offset, std::int32_t frames);
    bool Process(std::int32_t frames) { return Process(0, frames); }
    std::uint32_t Clock() const { return m_driver.Clock(); }
    void SetClock(std::uint32_t clock) { m_driver.SetClock(clock); }
    // Process and event entry calls go through `window` from now on; null:
    // called plainly. The window must outlive its use.
    void SetEntryWindow(EntryWindow* window) { m_driver.SetEntryWindow(window); }

    // Buffers. Audio pins only; Buffer answers null for other pins.
    std::int32_t BufferFrames() const { return m_bufferFrames; }
    float* Buffer(std::int32_t pin);
    const float* Buffer(std::int32_t pin) const;
    // Fills the whole buffer with one sample (1.0 is 10 V) or a voltage and
    // drops any signal set before.
    void SetInputConstant(std::int32_t pin, float sample);
    void SetInputVolts(std::int32_t pin, float volts) { SetInputConstant(pin, volts / 10.0f); }
    // Before each process call the processed range is filled from
    // `signal(clock)` for every sample's clock ...
    void SetInputSignal(std::int32_t pin, std::function<float(std::uint32_t clock)> signal);
    // ... or from `samples` (the block's samples from its first one on; 0 past its end).
    void SetInputSamples(std::int32_t pin, std::vector<float> samples);
    std::vector<float> Read(std::int32_t pin, std::int32_t offset, std::int32_t frames) const;
    // The range the last process call produced.
    std::vector<float> ReadLast(std::int32_t pin) const;
    // True when no guard sample of any buffer changed.
    bool GuardsIntact() const;

    // What the module told the host.
    const CallLog& Log() const { return m_log; }
    CallLog& Log() { return m_log; }
    // Calls the host made into the module from Process, kept until ClearTrace().
    const std::vector<ModuleCall>& Trace() const { return m_trace; }
    void ClearTrace() { m_trace.clear(); }
    bool Sleeping() const { return m_driver.Sleeping(); }
    std::int32_t SleepRequests() const { return m_driver.SleepRequests(); }
    std::int32_t SkippedCalls() const { return m_driver.SkippedCalls(); }
    std::int32_t ProcessChanges() const { return m_driver.ProcessChanges(); }
    // Last status reported for `pin` through SEHOST_PIN_STATUS, -1 if none.
    std::int32_t ReportedStatus(std::int32_t pin) const;
    // Last value word a module handed over with SEHOST_PIN_VALUE, 0 if none.
    std::int32_t HeldValue(std::int32_t pin) const;

    // Answers one HostCallback call for this instance. [any thread]
    se_sdk::HostWord OnHostCall(std::int32_t opcode, std::int32_t index, se_sdk::HostWord value,
                                void* ptr, float opt) {
        return m_driver.OnHostCall(opcode, index, value, ptr, opt);
    }

    // Reads the pins of the freshly created module, sizes the buffers and
    // writes their addresses into the module's variables. Plugin calls it once.
    void BindPins();

private:
    struct PinBuffer;

    // DriverObserver
    void OnHostCall(const HostCall& call) override;
    void BeforeBlock(std::int32_t offset, std::int32_t frames) override;
    void OnModuleCall(const ModuleCall& call) override { m_trace.push_back(call); }

    PinBuffer* AudioBuffer(std::int32_t pin);
    const PinBuffer* AudioBuffer(std::int32_t pin) const;

    InstanceOptions m_options;
    Driver m_driver;
    std::vector<PinDescription> m_pins;
    std::int32_t m_pinCount = 0;
    std::int32_t m_bufferFrames = 0;
    std::vector<std::unique_ptr<PinBuffer>> m_buffers;  // by host pin; null for non-audio pins
    std::vector<float*> m_addresses;                    // by host pin, as the module asks for them
    std::vector<std::int32_t> m_reportedStatus;
    std::vector<std::int32_t> m_heldValues;
    std::int32_t m_lastOffset = 0;
    std::int32_t m_lastFrames = 0;
    CallLog m_log;
    std::vector<ModuleCall> m_trace;
};

}  // namespace host
