// One module instance for tests and tools, on the host's driver (Driver.h
// tells how calls, events, the clock and sleep work). What an Instance adds:
// sample buffers with guard zones on both sides (GuardsIntact), inputs
// filled from a constant, a signal or samples before every process call, a
// log of the module's HostCallback calls and the statuses and values it
// reported, and a trace of the calls made into the module.
//
// Thread tags as in se_sdk/HostCallback.h; an Instance is driven from one
// thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "se_sdk2/ModuleRecord2.h"
#include "host/CallLog.h"
#include "host/Description.h"
#include "host/Driver.h"
#include "host/GuardSample.h"
#include "se_sdk/HostCallback.h"
#include "se_sdk/ModuleRecord.h"

namespace host {

struct InstanceOptions {
    float sampleRate = 44100.0f;    // sent by Start()
    std::int32_t blockSize = 1024;  // sent by Start()
    std::int32_t bufferFrames = 0;  // samples per buffer; 0 means blockSize
    std::int32_t guardFrames = 16;  // guard samples before and after each buffer
    std::uint64_t guardSeed = GuardPattern::kDefaultSeed;  // the guards' values (GuardSample.h)
    std::int32_t pinCount = -1;     // SEHOST_PIN_COUNT answer; -1: the described pins
    std::uint32_t startClock = 0;   // the host's sample clock at creation
    bool honourSleep = false;       // a sleeping instance with no event due is not called
    bool misalignStack = false;     // every entry call at 4 mod 16 (32-bit x86 only)
    std::int32_t moduleIndex = 0;   // which module (Plugin::ModuleCount); generation 1 has only 0
    std::int32_t kind = 1;          // generation 2: makeModule's kind
    se_sdk::HostWord hostData = 0;  // generation 2: makeModule's fourth argument
};

class Instance final : private DriverObserver {
public:
    // Made by Plugin::CreateInstance, around the record an entry answered;
    // closed() at once when the record cannot be driven. [host thread]
    Instance(Generation generation, void* record, const InstanceOptions& options);
    ~Instance();  // closes the module if it is still alive [host thread]
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    Generation generation() const { return m_driver.generation(); }  // [any thread]
    const InstanceOptions& options() const { return m_options; }     // [any thread]
    // The record the entry answered; null after Close. [any thread]
    void* record() const { return m_driver.record(); }
    se_sdk::ModuleRecord* record1() const;  // null unless generation 1 [any thread]
    se_sdk2::ModuleRecord* record2() const;    // null unless generation 2 [any thread]

    // The pin descriptions this instance answered, and the host's pin count. [host thread]
    const std::vector<PinDescription>& pins() const { return m_pins; }
    std::int32_t pinCount() const { return m_pinCount; }
    // Datatype of host pin `pin` (repeated pins included), or
    // se_sdk::kUnboundDatatype. [host thread]
    std::int32_t PinDatatype(std::int32_t pin) const;

    // The driver's dispatcher and its steps. [host thread]
    se_sdk::HostWord Dispatch(std::int32_t opcode, std::int32_t index = 0,
                              se_sdk::HostWord value = 0, void* ptr = nullptr, float opt = 0.0f);
    void SetSampleRate(float sampleRate);       // [host thread]
    void SetBlockSize(std::int32_t blockSize);  // [host thread]
    void Open();                                // [host thread]
    // Sample rate and block size from the options, then Open. [host thread]
    void Start();
    void Resume(std::int32_t index = 0);  // [audio thread]
    // SEMOD_CLOSE; answers the dispatcher's result. [host thread]
    se_sdk::HostWord Close();
    bool closed() const { return m_driver.closed(); }  // [any thread]

    // The driver's timed events. [audio thread]
    void AddEvent(const se_sdk::HostEvent& event);
    void PinChange(std::int32_t pin, std::int32_t status, std::int32_t value, std::uint32_t at);
    void PinChange(std::int32_t pin, std::int32_t status, std::int32_t value = 0) {
        PinChange(pin, status, value, Clock());
    }
    // A list (or other value) pin's new value as a one-off change. [audio thread]
    void SetListValue(std::int32_t pin, std::int32_t value, std::uint32_t at);
    void SetListValue(std::int32_t pin, std::int32_t value) { SetListValue(pin, value, Clock()); }
    // Generation 2: the events the driver still holds. [audio thread]
    const std::vector<se_sdk::HostEvent>& HeldEvents() const { return m_driver.HeldEvents(); }

    // Fills the inputs that carry a signal or samples for the range, then
    // the driver's Process. [audio thread]
    bool Process(std::int32_t offset, std::int32_t frames);
    bool Process(std::int32_t frames) { return Process(0, frames); }  // [audio thread]
    std::uint32_t Clock() const { return m_driver.Clock(); }          // [audio thread]
    void SetClock(std::uint32_t clock) { m_driver.SetClock(clock); }  // [audio thread]
    // The driver's entry window. [host thread]
    void SetEntryWindow(EntryWindow* window) { m_driver.SetEntryWindow(window); }

    // Buffers, BufferFrames() samples between guard zones. Audio pins only;
    // Buffer answers null for other pins. [audio thread]
    std::int32_t BufferFrames() const { return m_bufferFrames; }
    float* Buffer(std::int32_t pin);
    const float* Buffer(std::int32_t pin) const;
    // Fills the whole buffer with one sample (1.0 is 10 V) or a voltage and
    // drops any signal set before. [audio thread]
    void SetInputConstant(std::int32_t pin, float sample);
    void SetInputVolts(std::int32_t pin, float volts) { SetInputConstant(pin, volts / 10.0f); }
    // Before each process call the processed range is filled from
    // `signal(clock)` for every sample's clock ... [audio thread]
    void SetInputSignal(std::int32_t pin, std::function<float(std::uint32_t clock)> signal);
    // ... or from `samples` (the block's samples from its first one on; 0
    // past its end). [audio thread]
    void SetInputSamples(std::int32_t pin, std::vector<float> samples);
    // [audio thread]
    std::vector<float> Read(std::int32_t pin, std::int32_t offset, std::int32_t frames) const;
    // The range the last process call produced. [audio thread]
    std::vector<float> ReadLast(std::int32_t pin) const;
    // True when no guard sample of any buffer changed. [audio thread]
    bool GuardsIntact() const;
    // The values of the guards, by host pin and position. [any thread]
    const GuardPattern& Guards() const { return m_guards; }

    // What the module told the host. [audio thread]
    const CallLog& Log() const { return m_log; }
    CallLog& Log() { return m_log; }
    // Calls the host made into the module from Process, kept until
    // ClearTrace(). [audio thread]
    const std::vector<ModuleCall>& Trace() const { return m_trace; }
    void ClearTrace() { m_trace.clear(); }
    // The driver's sleep counts. [audio thread]
    bool Sleeping() const { return m_driver.Sleeping(); }
    std::int32_t SleepRequests() const { return m_driver.SleepRequests(); }
    std::int32_t SkippedCalls() const { return m_driver.SkippedCalls(); }
    std::int32_t ProcessChanges() const { return m_driver.ProcessChanges(); }
    const Driver::UnannouncedRoutine& UnannouncedRoutineChange() const {
        return m_driver.UnannouncedRoutineChange();
    }
    // Last status reported for `pin` through SEHOST_PIN_STATUS, -1 if none. [audio thread]
    std::int32_t ReportedStatus(std::int32_t pin) const;
    // Last value word a module handed over with SEHOST_PIN_VALUE, 0 if none. [audio thread]
    std::int32_t HeldValue(std::int32_t pin) const;

    // Answers one HostCallback call for this instance, as the driver does
    // and logged. [audio thread or host thread]
    se_sdk::HostWord AnswerHostCall(std::int32_t opcode, std::int32_t index, se_sdk::HostWord value,
                                    void* ptr, float opt) {
        return m_driver.AnswerHostCall(opcode, index, value, ptr, opt);
    }

    // Reads the pins of the freshly created module, sizes the buffers and
    // writes their addresses into the module's variables. Plugin calls it
    // once. [host thread]
    void BindPins();

private:
    struct PinBuffer;

    // DriverObserver
    void HearHostCall(const HostCall& call) override;
    void BeforeBlock(std::int32_t offset, std::int32_t frames) override;
    void OnModuleCall(const ModuleCall& call) override { m_trace.push_back(call); }

    PinBuffer* AudioBuffer(std::int32_t pin);
    const PinBuffer* AudioBuffer(std::int32_t pin) const;

    InstanceOptions m_options;
    GuardPattern m_guards;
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
