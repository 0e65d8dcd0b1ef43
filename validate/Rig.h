// One module instance as the validator drives it. The rig creates the
// instance through the plug-in's own entries with the validator's host
// callback (which pauses the real-time probe while the host answers), keeps
// a plan of the signal each audio input carries, and checks every process
// call: before it, every audio buffer outside the processed range holds a
// sentinel and each input's range holds its signal; after it, nothing
// outside the range has changed, no input has changed, every output sample
// in the range was written, the emulator's guard zones are intact and the
// module's calls to the host were well-formed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/Instance.h"
#include "host/PinModel.h"
#include "se_sdk/ModuleRecord.h"
#include "validate/Probe.h"
#include "validate/Report.h"
#include "validate/Signal.h"

namespace validate {

class CheckContext;

struct RigOptions {
    float sampleRate = 44100.0f;
    std::int32_t blockSize = 1024;
    std::int32_t bufferFrames = 0;  // samples per buffer; 0: the block size
    std::uint32_t startClock = 0;
    bool honourSleep = false;    // a sleeping module with no event due is not called
    bool withCallback = true;    // false: the module gets a null host callback
    std::int32_t pinCount = -1;  // the host's pin count; -1: the described pins
    // Each call into the module's process routine and event entry runs inside
    // a real-time window (validate/Probe.h) and is timed; the
    // emulator's own work around the calls is not counted.
    bool measureEntries = false;
};

class Rig final : private host::EntryWindow {
public:
    // Null when the plug-in's entry answers no record.
    static std::unique_ptr<Rig> Create(CheckContext& context, const RigOptions& options = {});
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    host::Instance& instance() { return *m_instance; }
    const host::Instance& instance() const { return *m_instance; }
    const host::PinModel& roles() const { return m_roles; }
    const RigOptions& options() const { return m_options; }
    std::uint32_t Clock() const { return m_instance->Clock(); }

    // Sample rate and block size from the options, then open.
    void Start();
    void Close();

    // From clock `from` on, audio input `pin` carries `signal`. Every audio
    // input starts with its default value, constant.
    void SetSignal(std::int32_t pin, const Signal& signal, std::uint32_t from);
    void SetSignal(std::int32_t pin, const Signal& signal) { SetSignal(pin, signal, Clock()); }
    // Hands an event to the module (generation 2: to the emulator, which
    // delivers it when due). Its time must not lie before the clock.
    void Send(const se_sdk::HostEvent& event);
    void SendPinChange(std::int32_t pin, std::int32_t status, std::int32_t value, std::uint32_t at);

    // Processes `frames` samples at `offset` and checks the call (see above).
    // False with `failure` set when the call broke a rule.
    bool Process(std::int32_t offset, std::int32_t frames, std::string* failure);
    // Whether the last Process called the module (a sleeping one may be skipped).
    bool LastCalled() const { return m_lastCalled; }
    // Output pin `pin`'s samples from the last call, LastFrames() of them.
    const float* Output(std::int32_t pin) const;
    std::int32_t LastFrames() const { return m_lastFrames; }
    // Events whose time fell inside the last call's block.
    std::int32_t LastDueEvents() const { return m_lastDue; }
    // Direct calls only: what the module did inside the last call's entries,
    // and the time they took.
    const RealtimeCounts& LastCounts() const { return m_lastCounts; }
    double LastSeconds() const { return m_lastSeconds; }

    // Points output `output`'s module variable at input `input`'s buffer, as
    // a host processing in place does. False when the output has no variable.
    bool AliasOutput(std::int32_t output, std::int32_t input);

private:
    struct Plan {
        std::vector<std::pair<std::uint32_t, Signal>> changes;  // in time order
    };

    Rig(CheckContext& context, std::unique_ptr<host::Instance> instance, const RigOptions& options);
    void PrepareBuffers(std::int32_t offset, std::int32_t frames);
    bool VerifyBuffers(std::int32_t offset, std::int32_t frames, std::uint32_t start,
                       std::string* failure) const;
    bool VerifyHostCalls(std::uint32_t start, std::uint32_t end, std::string* failure) const;
    std::int32_t BufferOf(std::int32_t pin) const;  // the buffer a pin's variable points at
    // With measureEntries: the instance's entry window.
    void Run(const std::function<void()>& call) override;

    Figures& m_figures;
    std::unique_ptr<host::Instance> m_instance;
    RigOptions m_options;
    host::PinModel m_roles;
    std::vector<Plan> m_plans;               // by host pin
    // By host pin, a whole buffer's guards: outside the processed range, and
    // in an output's range before the call.
    std::vector<std::vector<float>> m_outside;
    std::vector<std::vector<float>> m_unwritten;
    std::vector<std::int32_t> m_alias;       // by host pin: the pin whose buffer it uses
    std::vector<std::uint32_t> m_sentTimes;  // times of events not yet due
    bool m_lastCalled = false;
    std::int32_t m_lastDue = 0;
    RealtimeCounts m_lastCounts;
    double m_lastSeconds = 0.0;
    std::int32_t m_lastOffset = 0;
    std::int32_t m_lastFrames = 0;
};

}  // namespace validate
