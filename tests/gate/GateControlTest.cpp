// The gate's decisions through the plug-in: what each pin change reports and
// selects, the order of its host calls, the announcement of each change of
// routine, and the sleep countdown.
#include <gtest/gtest.h>

#include <vector>

#include "Sarnic.h"

namespace gate_test {
namespace {

using namespace se_sdk;

class GateControl : public ::testing::Test {
protected:
    // Builds and starts an instance, then takes the routine in force after Start as the gate
    // routine that Gating compares against. It sets Input 0.5 over Threshold 0.25 and clears the
    // log, so each test sees only the host calls it causes.
    void Create(host::InstanceOptions options = {}) {
        instance = Sarnic().CreateInstance(options);
        ASSERT_NE(instance, nullptr);
        instance->Start();
        gateRoutine = instance->record2()->process;
        instance->SetInputConstant(kInput, 0.5f);
        instance->SetInputConstant(kThreshold, 0.25f);
        instance->Log().Clear();
    }
    void SetUp() override { Create(); }

    // True while the routine chosen at start is still in the record.
    bool Gating() const { return instance->record2()->process == gateRoutine; }
    std::size_t Count(std::int32_t opcode) const { return instance->Log().Count(opcode); }

    // Processes and checks that the output was computed: 0.5 passes 0.25.
    void ProcessAndCheck(std::int32_t frames) {
        // The output is preset to -1, so a call that skipped writing it fails the comparison with
        // 0.5.
        instance->SetInputConstant(kOutput, -1.0f);
        ASSERT_TRUE(instance->Process(0, frames));
        ASSERT_EQ(instance->ReadLast(kOutput),
                  std::vector<float>(static_cast<std::size_t>(frames), 0.5f));
    }

    std::unique_ptr<host::Instance> instance;
    se_sdk2::ProcessRoutine gateRoutine = nullptr;
};

TEST_F(GateControl, OpenLeavesTheGateRunningWithoutSleep) {
    // Start selected the routine once; no later change is expected while the gate runs.
    EXPECT_EQ(instance->ProcessChanges(), 1);
    for (int block = 0; block < 4; ++block) ProcessAndCheck(1024);
    EXPECT_EQ(instance->Log().Size(), 0u) << "no sleep, no report while the gate runs";
    EXPECT_TRUE(instance->GuardsIntact());
}

TEST_F(GateControl, EachPinChangeReportsTheOutputAndSelectsByTheInput) {
    // Per the rows, a status of 2 or more on Input or Threshold is reported as is and keeps the
    // gate routine. Anything else on those pins, or a change on the Output pin, reports 1 and
    // leaves the gate routine.
    struct Row {
        const char* name;
        std::int32_t pin;
        std::int32_t status;
        std::int32_t reported;
        bool gating;
    } rows[] = {
        {"input one-off", kInput, PIN_STATUS_ONE_CHANGE, 1, false},
        {"input static", kInput, PIN_STATUS_STATIC, 1, false},
        {"input below static", kInput, -5, 1, false},
        {"input streaming", kInput, PIN_STATUS_STREAMING, 2, true},
        {"input above streaming", kInput, 3, 3, true},
        {"threshold streaming, input static", kThreshold, PIN_STATUS_STREAMING, 2, true},
        {"threshold one-off, input static", kThreshold, PIN_STATUS_ONE_CHANGE, 1, false},
        {"output streaming, input static", kOutput, PIN_STATUS_STREAMING, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Create();
        instance->SetClock(5000);
        // The change is stamped at sample 5100, a hundred samples after the clock that SetClock
        // set.
        instance->PinChange(row.pin, row.status, 0, 5100);
        ProcessAndCheck(300);

        // The clock is asked first and the status report comes next. SEHOST_PROCESS_CHANGED
        // follows only when the gate routine is left.
        const std::vector<std::int32_t> order =
            row.gating ? std::vector<std::int32_t>{SEHOST_SAMPLE_CLOCK, SEHOST_PIN_STATUS}
                       : std::vector<std::int32_t>{SEHOST_SAMPLE_CLOCK, SEHOST_PIN_STATUS,
                                                   SEHOST_PROCESS_CHANGED};
        EXPECT_EQ(instance->Log().Opcodes(), order);
        const std::vector<host::HostCall> reports = instance->Log().Of(SEHOST_PIN_STATUS);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].index, kOutput);
        EXPECT_EQ(reports[0].value, row.reported);
        // The report's pointer field carries the clock value itself, not an address.
        EXPECT_EQ(reports[0].ptr, 5100) << "the clock the host answered just before";
        EXPECT_EQ(reports[0].opt, 0.0f);
        EXPECT_EQ(reports[0].clock, 5100u) << "reported at the event's sample";
        EXPECT_EQ(Gating(), row.gating);
        EXPECT_EQ(instance->ReportedStatus(kOutput), row.reported);
    }
}

TEST_F(GateControl, ProcessChangedExactlyWhenTheRoutineChanges) {
    // Gating holds exactly when the input status is 2 or more. For example, 0 after 2 leaves the
    // gate and announces, while 1 after 0 stays out and announces nothing.
    struct Step {
        std::int32_t inputStatus;
        bool changes;
    } steps[] = {{2, false}, {0, true}, {1, false}, {0, false}, {2, true},
                 {3, false}, {1, true}, {2, true},  {2, false}};
    std::size_t announced = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.inputStatus);
        instance->PinChange(kInput, step.inputStatus);
        ProcessAndCheck(16);
        if (step.changes) ++announced;
        EXPECT_EQ(Count(SEHOST_PROCESS_CHANGED), announced);
        EXPECT_EQ(Gating(), step.inputStatus >= 2);
    }
    // Every step reports once, whether or not the routine changed.
    EXPECT_EQ(Count(SEHOST_PIN_STATUS), std::size(steps)) << "a report on every change";
}

// Block size, the calls made after one pin change with the Input static,
// and how many sleep requests have come after each call.
TEST_F(GateControl, SleepCountdown) {
    // Per the rows, sleep is asked in the call where the countdown of one block reaches zero, and
    // once in every call after. With a block of 300 and calls of 100, the third call ends at zero
    // and asks, and the fourth asks again. 1023 leaves one sample, so only the next call asks.
    struct Row {
        const char* name;
        std::int32_t blockSize;
        std::vector<std::int32_t> calls;
        std::vector<std::size_t> sleeps;
    } rows[] = {
        {"halves", 1024, {512, 512, 512}, {0, 1, 2}},
        {"1000 at a time", 1024, {1000, 1000, 1000}, {0, 1, 2}},
        {"ends exactly at 0 in one call", 1024, {1024, 1}, {1, 2}},
        {"one short", 1024, {1023, 1}, {0, 1}},
        {"small block", 300, {100, 100, 100, 100}, {0, 0, 1, 2}},
        {"block of 1", 1, {1, 1}, {1, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        host::InstanceOptions options;
        options.blockSize = row.blockSize;
        // The buffer stays at 1024 frames, so calls longer than a small block still fit.
        options.bufferFrames = 1024;
        Create(options);
        instance->PinChange(kInput, PIN_STATUS_STATIC);
        for (std::size_t i = 0; i < row.calls.size(); ++i) {
            SCOPED_TRACE(i);
            ProcessAndCheck(row.calls[i]);
            EXPECT_EQ(Count(SEHOST_SLEEP), row.sleeps[i]);
        }
        // Each sleep request carries zero index, value and pointer.
        for (const host::HostCall& call : instance->Log().Of(SEHOST_SLEEP)) {
            EXPECT_EQ(call.index, 0);
            EXPECT_EQ(call.value, 0);
            EXPECT_EQ(call.ptr, 0);
        }
    }
}

TEST_F(GateControl, BlockSizeIsReadWhenTheCountdownStarts) {
    // The block size in force at the pin change counts, not the one at open.
    EXPECT_EQ(instance->Dispatch(SEMOD_SET_BLOCK_SIZE, 0, 200), 0);
    // The sample rate plays no part in the countdown; only the block size of 200 does.
    EXPECT_EQ(instance->Dispatch(SEMOD_SET_SAMPLE_RATE, 0, 0, nullptr, 96000.0f), 0);
    instance->PinChange(kInput, PIN_STATUS_STATIC);
    // 199 of the 200 samples leave one, and the next single sample reaches zero.
    ProcessAndCheck(199);
    EXPECT_EQ(Count(SEHOST_SLEEP), 0u);
    ProcessAndCheck(1);
    EXPECT_EQ(Count(SEHOST_SLEEP), 1u);
}

TEST_F(GateControl, EveryPinChangeRefillsTheCountdown) {
    instance->PinChange(kInput, PIN_STATUS_STATIC);
    ProcessAndCheck(1000);  // 24 left
    // A one-off on Threshold refills the count to 1024 and reports again. Nothing needs
    // announcing, since the countdown routine is already in force.
    instance->PinChange(kThreshold, PIN_STATUS_ONE_CHANGE);
    ProcessAndCheck(1000);
    EXPECT_EQ(Count(SEHOST_SLEEP), 0u) << "refilled to a full block";
    EXPECT_EQ(Count(SEHOST_PIN_STATUS), 2u);
    EXPECT_EQ(Count(SEHOST_PROCESS_CHANGED), 1u) << "the routine was already in force";
    // 1000 after the refill left 24, and these 24 end it.
    ProcessAndCheck(24);
    EXPECT_EQ(Count(SEHOST_SLEEP), 1u);
}

TEST_F(GateControl, AChangeInsideACallRestartsTheCountAtItsSample) {
    instance->PinChange(kInput, PIN_STATUS_STATIC);
    ProcessAndCheck(400);  // 624 left
    // This change is stamped 500 samples into the next call.
    instance->PinChange(kInput, PIN_STATUS_ONE_CHANGE, 0, instance->Clock() + 500);
    ProcessAndCheck(1000);  // 124 left at the change, then a full block less 500
    EXPECT_EQ(Count(SEHOST_SLEEP), 0u);
    // 524 were left after the last call: 523 leaves one, and the last sample reaches zero.
    ProcessAndCheck(523);
    EXPECT_EQ(Count(SEHOST_SLEEP), 0u);
    ProcessAndCheck(1);
    EXPECT_EQ(Count(SEHOST_SLEEP), 1u);
}

TEST_F(GateControl, StreamingAgainEndsTheCountdown) {
    instance->PinChange(kInput, PIN_STATUS_STATIC);
    ProcessAndCheck(512);
    // Streaming selects the gate routine again, so the three full blocks never ask for sleep.
    instance->PinChange(kInput, PIN_STATUS_STREAMING);
    for (int block = 0; block < 3; ++block) ProcessAndCheck(1024);
    EXPECT_EQ(Count(SEHOST_SLEEP), 0u);
    EXPECT_TRUE(Gating());
}

// The output follows a streaming Threshold over a static Input, so the gate
// must not sleep then: a host that honoured the request would freeze it.
TEST_F(GateControl, AStreamingThresholdKeepsTheGateRunning) {
    host::InstanceOptions options;
    options.honourSleep = true;
    Create(options);
    instance->PinChange(kInput, PIN_STATUS_STATIC);
    instance->PinChange(kThreshold, PIN_STATUS_STREAMING);
    // The threshold steps above and below the input every 100 samples.
    instance->SetInputSignal(
        kThreshold, [](std::uint32_t clock) { return (clock / 100) % 2 == 0 ? 0.25f : 0.75f; });
    for (int block = 0; block < 4; ++block) {
        ASSERT_TRUE(instance->Process(0, 1024)) << "a host that honours sleep still calls it";
        const std::vector<float> out = instance->ReadLast(kOutput);
        for (std::uint32_t n = 0; n < out.size(); ++n) {
            // The clock has already advanced by 1024 after Process, so the block started 1024
            // samples earlier.
            const std::uint32_t clock = instance->Clock() - 1024 + n;
            ASSERT_EQ(out[n], (clock / 100) % 2 == 0 ? 0.5f : 0.0f) << clock;
        }
    }
    EXPECT_EQ(Count(SEHOST_SLEEP), 0u);
    EXPECT_EQ(instance->ReportedStatus(kOutput), PIN_STATUS_STREAMING);
    EXPECT_TRUE(Gating());

    // With both pins still, the countdown is selected and one full block ends with a sleep
    // request. The output is then reported as 1.
    instance->PinChange(kThreshold, PIN_STATUS_STATIC);  // now both are still
    instance->SetInputConstant(kThreshold, 0.25f);
    ProcessAndCheck(1024);
    EXPECT_EQ(Count(SEHOST_SLEEP), 1u);
    EXPECT_EQ(instance->ReportedStatus(kOutput), PIN_STATUS_ONE_CHANGE);
}

TEST_F(GateControl, AHostThatHonoursSleepStopsCallingUntilTheNextChange) {
    host::InstanceOptions options;
    options.honourSleep = true;
    Create(options);
    instance->PinChange(kInput, PIN_STATUS_STATIC);
    ProcessAndCheck(1024);
    EXPECT_TRUE(instance->Sleeping());
    // An honouring host makes no calls while the module sleeps, so Process reports that nothing
    // ran.
    EXPECT_FALSE(instance->Process(0, 1024));
    // A pin change wakes the gate again; streaming brings back the gate routine.
    instance->PinChange(kInput, PIN_STATUS_STREAMING);
    ProcessAndCheck(1024);
    EXPECT_TRUE(Gating());
}

// Fewer host pins than described: the gate touches no pin that does not
// exist, and without the Output pin it reports nothing.
TEST_F(GateControl, FewerHostPins) {
    struct Row {
        std::int32_t hostPins;
        std::size_t reports;
        std::size_t notified;  // changes that reached the gate
    } rows[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 2, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.hostPins);
        host::InstanceOptions options;
        options.pinCount = row.hostPins;
        // Create is not used, to keep the chosen pin count and to skip the constant inputs it
        // sets.
        instance = Sarnic().CreateInstance(options);
        ASSERT_NE(instance, nullptr);
        instance->Start();
        instance->Log().Clear();
        gateRoutine = instance->record2()->process;
        instance->PinChange(kInput, PIN_STATUS_STATIC);
        instance->PinChange(kThreshold, PIN_STATUS_STATIC);
        instance->PinChange(7, PIN_STATUS_STATIC);  // no such pin
        ASSERT_TRUE(instance->Process(0, 64));
        EXPECT_EQ(Count(SEHOST_PIN_STATUS), row.reports);
        EXPECT_EQ(Gating(), row.notified == 0) << "a change that arrives selects the countdown";
        EXPECT_EQ(Count(SEHOST_PROCESS_CHANGED), row.notified > 0 ? 1u : 0u);
        EXPECT_TRUE(instance->GuardsIntact());
    }
}

TEST(GateWithoutHost, RunsWithoutACallback) {
    const host::Entries& entries = Sarnic().entries();
    se_sdk2::ModuleRecord* record = entries.makeModule(0, 1, nullptr, 0);
    ASSERT_NE(record, nullptr);
    const se_sdk2::ProcessRoutine initial = record->process;
    // OPEN still selects the gate routine, though no host hears of the change.
    EXPECT_EQ(record->dispatcher(record, SEMOD_OPEN, 0, 0, nullptr, 0.0f), 0);
    EXPECT_NE(record->process, initial) << "the gate is selected, though no host hears of it";

    float in[5] = {1.0f, -1.0f, 0.5f, 0.25f, -0.0f};
    float thr[5] = {0.0f, 0.0f, 0.5f, 0.5f, 0.0f};
    float out[5] = {9, 9, 9, 9, 9};
    float* buffers[3] = {in, thr, out};
    // Each pin's variable is a slot that holds a buffer pointer, so writing the array address
    // there is how the buffers are attached.
    for (std::int32_t pin = 0; pin < 3; ++pin) {
        PinInfo info{};
        ASSERT_EQ(record->dispatcher(record, SEMOD_GET_PIN_INFO, pin, 0, &info, 0.0f), 1);
        *static_cast<float**>(info.variable) = buffers[pin];
    }
    record->process(record->object, 0, 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Bits(out[i]), ExpectedBits(in[i], thr[i])) << i;

    // No pins: a pin change finds none and is ignored.
    const HostEvent event{0, EVENT_PIN_CHANGE, PIN_STATUS_STATIC, 0, 0};
    const se_sdk2::ProcessRoutine gating = record->process;
    // With no host pins nothing is bound, so the event leaves the routine as it was.
    record->eventHandler(record->object, &event);
    EXPECT_EQ(record->process, gating);
    EXPECT_EQ(record->dispatcher(record, SEMOD_CLOSE, 0, 0, nullptr, 0.0f), 1);
}

}  // namespace
}  // namespace gate_test
