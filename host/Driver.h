// The host's side of one module instance, as the host drives it: the record's
// dispatcher, the sample clock, timed events (generation 1 through
// SEMOD_ADD_EVENT, the frame splitting blocks; generation 2 held here, each
// process call cut at the due ones and each handed to the record's event
// entry), the sleep rule, and the answers to the module's HostCallback calls.
//
// Once made, a Driver allocates nothing, takes no lock and makes no system
// call while it processes, delivers events or answers the module (as long as
// no more generation-2 events wait at once than ReserveEvents made room for),
// so a real-time wrapper drives modules with it as the emulator does.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "se_sdk2/ModuleRecord2.h"
#include "host/CallLog.h"
#include "host/Description.h"
#include "se_sdk/HostCallback.h"
#include "se_sdk/ModuleRecord.h"

namespace host {

// The exports of one module library. Generation 1 fills `main`, generation 2
// the other two.
struct Entries {
    Generation generation = Generation::One;
    se_sdk::MainExport main = nullptr;
    se_sdk2::GetModulePropertiesExport getModuleProperties = nullptr;
    se_sdk2::MakeModuleExport makeModule = nullptr;
};

// One call the host made into the module while processing.
struct ModuleCall {
    enum Kind : std::int32_t { Process = 0, Event = 1 };
    Kind kind = Process;
    std::int32_t bufferOffset = 0;  // Process
    std::int32_t sampleFrames = 0;  // Process
    se_sdk::HostEvent event = {};   // Event (generation 2)
    std::uint32_t clock = 0;        // host clock at the call
};

// Runs each call the driver makes into a module's process or event entry,
// and nothing of the host's own work around it: the validator measures the
// module's calls alone through one.
class EntryWindow {
public:
    virtual void Run(const std::function<void()>& call) = 0;

protected:
    ~EntryWindow() = default;
};

// What the owner of a Driver hears of it, on the thread driving the instance.
class DriverObserver {
public:
    // Every HostCallback call, before the driver answers it.
    virtual void HearHostCall(const HostCall& call) { (void)call; }
    // A process call is about to reach the module for `frames` samples from
    // `offset`: the moment to fill the input buffers.
    virtual void BeforeBlock(std::int32_t offset, std::int32_t frames) {
        (void)offset;
        (void)frames;
    }
    // Each process or event entry call, just before it is made.
    virtual void OnModuleCall(const ModuleCall& call) { (void)call; }

protected:
    ~DriverObserver() = default;
};

struct DriverOptions {
    std::uint32_t startClock = 0;  // the host's sample clock at creation
    bool honourSleep = false;      // a sleeping instance with no event due is not called
    bool misalignStack = false;    // every entry call at 4 mod 16 (32-bit x86 only)
};

// Creates one module through `entries`, handing it `callback` (normally
// Driver::Callback()): main, or makeModule with `moduleIndex`, `kind` and
// `hostData`. Answers its record, null when the entry does (and, for
// generation 1, whose library offers one module, for any index but 0).
void* CreateModule(const Entries& entries, bool misalignStack, se_sdk::HostCallback callback,
                   std::int32_t moduleIndex = 0, std::int32_t kind = 1,
                   se_sdk::HostWord hostData = 0);

// Asks a module's texts, version and pins through one temporary instance
// (generation 2: texts and version from getModuleProperties). False, with
// `error` set, when the module refuses to describe itself or no instance can
// be made. [host thread]
bool DescribeModule(const Entries& entries, ModuleDescription* description,
                    std::string* error = nullptr, bool misalignStack = false,
                    std::int32_t moduleIndex = 0, std::int32_t kind = 1,
                    se_sdk::HostWord hostData = 0);

// The pin-change event a host sends.
se_sdk::HostEvent PinChangeEvent(std::int32_t pin, std::int32_t status, std::int32_t value,
                                 std::uint32_t at);

class Driver {
public:
    // Drives the module whose record an entry answered. The record is
    // released at once (and record() is null) when no more records can be
    // told apart.
    Driver(Generation generation, void* record, const DriverOptions& options);
    ~Driver();  // closes the module if it is still alive
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // The callback a module driven by a Driver is given.
    static se_sdk::HostCallback Callback();

    Generation generation() const { return m_generation; }
    void* record() const { return m_record; }  // null after Close
    bool closed() const { return m_record == nullptr; }
    const DriverOptions& options() const { return m_options; }
    void SetObserver(DriverObserver* observer) { m_observer = observer; }
    // Process and event entry calls go through `window` from now on; null:
    // called plainly. The window must outlive its use.
    void SetEntryWindow(EntryWindow* window) { m_entryWindow = window; }

    // The module's pin descriptions, asked before open, numbered as the host
    // numbers its pins.
    std::vector<PinDescription> ReadPins();

    // Binds the host's `pinCount` pins to `buffers` (one per host pin, null
    // for pins without samples), as the host does before open: tells each
    // audio pin's module variable (from `pins`, as ReadPins answered them)
    // where its buffer is, and answers the module's pin count and buffer
    // calls from them at open. The array must outlive the Driver's use of it.
    // Generation 2 also keeps each value pin's variable: its frame stores no
    // value, so the host writes it (ValueWrite).
    // [host thread, before open]
    void SetPins(const std::vector<PinDescription>& pins, std::int32_t pinCount,
                 float* const* buffers);
    std::int32_t pinCount() const { return m_pinCount; }
    float* PinBuffer(std::int32_t pin) const;

    // Dispatcher; 0 once closed. [host thread]
    se_sdk::HostWord Dispatch(std::int32_t opcode, std::int32_t index = 0,
                              se_sdk::HostWord value = 0, void* ptr = nullptr, float opt = 0.0f);
    void Start(float sampleRate, std::int32_t blockSize);  // sample rate, block size, open
    void Resume(std::int32_t index = 0) { Dispatch(se_sdk::SEMOD_RESUME, index); }
    // SEMOD_CLOSE; answers the dispatcher's result. The record is gone afterwards.
    se_sdk::HostWord Close();

    // Timed events. Generation 1 sends them at once (the module copies them);
    // generation 2 holds them, in time order (equal times in the order added),
    // until a process call reaches them. There a pin change's value word is
    // written into the pin's variable at the event's sample, right before the
    // event entry, in the width the generation-1 frame stores it: a list's
    // low 16 bits, a switch as one byte 0 or 1, a 32-bit word (either kind)
    // whole. Audio and host-held pins are not written.
    void AddEvent(const se_sdk::HostEvent& event);
    void PinChange(std::int32_t pin, std::int32_t status, std::int32_t value, std::uint32_t at) {
        AddEvent(PinChangeEvent(pin, status, value, at));
    }
    const std::vector<se_sdk::HostEvent>& HeldEvents() const { return m_held; }
    // Room for `count` held events, so holding that many allocates nothing.
    void ReserveEvents(std::int32_t count);

    // Produces `frames` samples from `offset` in every buffer (generation 2:
    // the record's current process for each piece between due events, the
    // event entry for each event) and advances the clock by `frames`. Answers
    // false when the instance slept and was not called (honourSleep); a
    // sleeping instance with an event pending is sent SEMOD_RESUME first and
    // called. An event due at the block's end stays held for the next call;
    // one already late is handed over at the block's start. The range must
    // lie inside the buffers. [audio thread]
    bool Process(std::int32_t offset, std::int32_t frames);
    std::uint32_t Clock() const { return m_clock; }
    void SetClock(std::uint32_t clock) { m_clock = clock; }

    bool Sleeping() const { return m_sleeping; }
    std::int32_t SleepRequests() const { return m_sleepRequests; }
    std::int32_t SkippedCalls() const { return m_skippedCalls; }
    std::int32_t ProcessChanges() const { return m_processChanges; }

    // Generation 2: the first call after which the record's process routine
    // differed from the one the module last announced with
    // SEHOST_PROCESS_CHANGED (or held at creation). A host that keeps the
    // announced routine would go on calling the old one.
    struct UnannouncedRoutine {
        bool seen = false;
        std::int32_t opcode = -1;  // the dispatcher's opcode; -1 process, -2 event
        se_sdk::HostEvent event = {};  // the event, for -2
        std::uint32_t clock = 0;       // host clock at the call
    };
    const UnannouncedRoutine& UnannouncedRoutineChange() const { return m_unannounced; }

    // Answers one HostCallback call for this instance.
    se_sdk::HostWord AnswerHostCall(std::int32_t opcode, std::int32_t index, se_sdk::HostWord value,
                                    void* ptr, float opt);

private:
    void CallProcess(std::int32_t offset, std::int32_t frames);
    void CallEvent(const se_sdk::HostEvent& event);
    // After a call into a generation-2 module: notes a routine change it did
    // not announce.
    void NoteRoutine(std::int32_t opcode, const se_sdk::HostEvent* event);
    void WriteValue(const se_sdk::HostEvent& event) const;
    template <class Call>
    void RunEntry(const Call& call);

    Generation m_generation;
    DriverOptions m_options;
    void* m_record = nullptr;
    DriverObserver* m_observer = nullptr;
    EntryWindow* m_entryWindow = nullptr;
    std::int32_t m_pinCount = 0;
    float* const* m_buffers = nullptr;
    // Generation 2, by host pin: where the module keeps the pin's value and
    // its datatype; null for pins without a value variable.
    struct ValueTarget {
        void* variable = nullptr;
        std::int32_t datatype = 0;
    };
    std::vector<ValueTarget> m_valueTargets;
    std::vector<se_sdk::HostEvent> m_held;
    std::uint32_t m_clock = 0;
    bool m_sleeping = false;
    std::int32_t m_sleepRequests = 0;
    std::int32_t m_skippedCalls = 0;
    std::int32_t m_processChanges = 0;
    se_sdk2::ProcessRoutine m_announcedRoutine = nullptr;
    UnannouncedRoutine m_unannounced;
};

}  // namespace host
