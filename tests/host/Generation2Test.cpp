// Generation 2: the host splits each block at the events it holds, re-reads
// the record's process for every piece, and honours sleep requests.
#include <gtest/gtest.h>

#include "FakeModule2.h"
#include "host/Host.h"
#include "se_sdk/SEPin.h"
#include "se_sdk/SeEvent.h"
#include "tests/modules/EveryPin.h"

namespace host_test {
namespace {

using namespace se_sdk;

// Puts the message value in the event's value word with value2 zero, so ModuleCalls prints just
// that value (for example "event 1010 7").
HostEvent Message(std::uint32_t time, std::int32_t value) {
    return HostEvent{time, EVENT_HOST_MESSAGE, value, 0, 0};
}

// Status goes in value, the invert word in value2 and the pin in extra. ModuleCalls prints their
// sum, so ModeChange(1010, 1) shows as "event 1010 2" and ModeChange(1030, 0) as "event 1030 1".
HostEvent ModeChange(std::uint32_t time, std::int32_t invert) {
    return HostEvent{time, EVENT_PIN_CHANGE, PIN_STATUS_ONE_CHANGE, invert, FakeModule2::kModePin};
}

class FakeInstance : public ::testing::Test {
protected:
    // Start has the module open before FromRecord is used. Input pin 0 then carries its own clock,
    // so an output sample reads as plus or minus its clock and shows which routine ran there:
    // sample 10 of a block from 1000 is 1010 under Pass and -1010 under Invert.
    void Create(host::InstanceOptions options) {
        instance = plugin.CreateInstance(options);
        ASSERT_NE(instance, nullptr);
        instance->Start();
        module = FakeModule2::FromRecord(instance->record());
        instance->SetInputSignal(0, [](std::uint32_t clock) { return static_cast<float>(clock); });
    }

    // The module's calls as "kind offset frames" or "event time value" text.
    std::vector<std::string> ModuleCalls() const {
        // Each event also records the host clock the module read while handling it, so the text
        // shows both the event's stamp and when it was actually delivered.
        std::vector<std::string> text;
        for (const FakeCall& c : module->calls) {
            switch (c.kind) {
                case FakeCall::Pass:
                case FakeCall::Invert:
                    text.push_back(std::string(c.kind == FakeCall::Pass ? "pass " : "invert ") +
                                   std::to_string(c.bufferOffset) + " " +
                                   std::to_string(c.sampleFrames));
                    break;
                case FakeCall::Event:
                    text.push_back("event " + std::to_string(c.event.time_stamp) + " " +
                                   std::to_string(c.event.value2 + c.event.value) + " at " +
                                   std::to_string(c.clock));
                    break;
                case FakeCall::Resume:
                    text.push_back("resume");
                    break;
            }
        }
        return text;
    }

    // Built straight from the entry table with no library load. Being declared before instance, it
    // is destroyed after the instance.
    host::Plugin plugin{FakeModule2::Entries()};
    std::unique_ptr<host::Instance> instance;
    FakeModule2* module = nullptr;
};

// Events at 1010, 1010, 1030 and 1064 cut the 64-frame block from 1000 into runs of 10, 20 and 34
// frames. The Mode changes switch the routine to Invert and back to Pass.
TEST_F(FakeInstance, BlockSplitAtEachDueEvent) {
    host::InstanceOptions options;
    options.startClock = 1000;
    options.blockSize = 64;
    Create(options);
    // Added out of order: held by time, equal times in the order added.
    instance->AddEvent(ModeChange(1030, 0));
    instance->AddEvent(ModeChange(1010, 1));
    instance->AddEvent(Message(1064, 5));
    instance->AddEvent(Message(1010, 7));
    ASSERT_EQ(instance->HeldEvents().size(), 4u);

    EXPECT_TRUE(instance->Process(64));
    EXPECT_EQ(ModuleCalls(),
              (std::vector<std::string>{"pass 0 10", "event 1010 2 at 1010", "event 1010 7 at 1010",
                                        "invert 10 20", "event 1030 1 at 1030", "pass 30 34"}));
    EXPECT_EQ(instance->Clock(), 1064u);
    // 1064 is the first sample past this block, so that event stays held.
    ASSERT_EQ(instance->HeldEvents().size(), 1u) << "an event at the block's end waits";
    EXPECT_EQ(instance->HeldEvents()[0].time_stamp, 1064u);
    EXPECT_EQ(instance->ProcessChanges(), 3) << "open, invert, pass";

    // Out must read minus its clock only on samples 10 to 29, the stretch between the two Mode
    // changes.
    const std::vector<float> out = instance->ReadLast(1);
    for (std::int32_t i = 0; i < 64; ++i) {
        const float sign = i >= 10 && i < 30 ? -1.0f : 1.0f;
        EXPECT_EQ(out[static_cast<std::size_t>(i)], sign * static_cast<float>(1000 + i)) << i;
    }

    // The host's trace agrees, with the host clock at each call.
    const std::vector<host::ModuleCall>& trace = instance->Trace();
    // The host's trace has the same six calls as the module's log. Entry 3 is the Invert run, with
    // the host clock equal to the block start plus its offset (1000 + 10).
    ASSERT_EQ(trace.size(), 6u);
    EXPECT_EQ(trace[3].kind, host::ModuleCall::Process);
    EXPECT_EQ(trace[3].bufferOffset, 10);
    EXPECT_EQ(trace[3].clock, 1010u);

    // The held event comes at the next block's first sample; one already late
    // goes before it, at once.
    module->calls.clear();
    // Stamped at 900, this message is already behind clock 1064. It goes out before the held 1064
    // message, and both arrive ahead of the run that starts at buffer offset 8.
    instance->AddEvent(Message(900, 3));
    EXPECT_TRUE(instance->Process(8, 16));
    EXPECT_EQ(ModuleCalls(), (std::vector<std::string>{"event 900 3 at 1064",
                                                       "event 1064 5 at 1064", "pass 8 16"}));
    EXPECT_TRUE(instance->HeldEvents().empty());
    EXPECT_TRUE(instance->GuardsIntact());
}

// The clock starts 8 samples before it wraps. Ordering goes by distance from the current clock, so
// time 4 comes after 0xFFFFFFFC. The runs of 4, 8 and 4 frames bring the clock round to 8.
TEST_F(FakeInstance, EventsAcrossTheClockWrap) {
    host::InstanceOptions options;
    options.startClock = 0xFFFFFFF8u;
    options.blockSize = 16;
    Create(options);
    instance->AddEvent(Message(4, 1));
    instance->AddEvent(Message(0xFFFFFFFCu, 2));
    EXPECT_TRUE(instance->Process(16));
    EXPECT_EQ(ModuleCalls(),
              (std::vector<std::string>{"pass 0 4", "event 4294967292 2 at 4294967292", "pass 4 8",
                                        "event 4 1 at 4", "pass 12 4"}));
    EXPECT_EQ(instance->Clock(), 8u);
}

// Sleep is honoured here, so a sleeping instance's blocks are skipped entirely while its clock
// still advances.
TEST_F(FakeInstance, SleepingInstanceIsNotCalledUntilAnEventIsDue) {
    host::InstanceOptions options;
    options.honourSleep = true;
    options.blockSize = 32;
    Create(options);
    instance->AddEvent(Message(5, FakeModule2::kSleepMessage));
    EXPECT_TRUE(instance->Process(32));
    EXPECT_TRUE(instance->Sleeping());
    // The sleep request at 5 still lets that block's remaining 27 frames run.
    EXPECT_EQ(ModuleCalls(), (std::vector<std::string>{"pass 0 5", "event 5 99 at 5", "pass 5 27"}))
        << "the block asked to sleep in still completes";

    module->calls.clear();
    // False means the module was not called. The skipped block still moves the clock from 32 to
    // 64.
    EXPECT_FALSE(instance->Process(32));
    EXPECT_EQ(instance->SkippedCalls(), 1);
    EXPECT_TRUE(module->calls.empty());
    EXPECT_EQ(instance->Clock(), 64u) << "the host's time goes on";

    // The change at clock 70 lands 6 samples into the next block (64 to 95). The module is resumed
    // first, then the block is split at the change.
    instance->PinChange(FakeModule2::kModePin, PIN_STATUS_ONE_CHANGE, 1, 70);
    EXPECT_TRUE(instance->Process(32));
    EXPECT_FALSE(instance->Sleeping());
    EXPECT_EQ(ModuleCalls(),
              (std::vector<std::string>{"resume", "pass 0 6", "event 70 2 at 70", "invert 6 26"}));
}

// With honourSleep left off, the request is only counted, and both blocks still reach the module's
// process routine.
TEST_F(FakeInstance, WithoutHonourSleepCallsGoOn) {
    host::InstanceOptions options;
    options.blockSize = 8;
    Create(options);
    instance->AddEvent(Message(0, FakeModule2::kSleepMessage));
    EXPECT_TRUE(instance->Process(8));
    EXPECT_TRUE(instance->Process(8));
    EXPECT_EQ(instance->SleepRequests(), 1);
    EXPECT_EQ(instance->SkippedCalls(), 0);
    EXPECT_EQ(module->calls.back().kind, FakeCall::Pass);
}

// The real generation-2 plug-in through the same host.
TEST(Sarnic, GatesAndSleepsThroughTheHost) {
    // The real plug-in is loaded from disk. hostData from the options is expected to appear
    // unchanged in the generation-2 record.
    host::LoadResult loaded = host::Plugin::Load(host::PluginPath("Sarnic"));
    ASSERT_TRUE(loaded) << loaded.message;
    host::InstanceOptions options;
    options.blockSize = 64;
    options.honourSleep = true;
    options.hostData = 0x5A5A;
    auto gate = loaded.plugin->CreateInstance(options);
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->record2()->hostData, 0x5A5A);
    gate->Start();
    // A count of one after Start means the open picked its process routine exactly once.
    EXPECT_EQ(gate->ProcessChanges(), 1);

    constexpr std::int32_t kInput = 0, kThreshold = 1, kOutput = 2;
    // The input is 0.5 on even clocks and -0.5 on odd ones, with a threshold of 0. From the
    // default start clock, output sample i therefore has clock i.
    gate->SetInputSignal(kInput, [](std::uint32_t clock) { return clock % 2 == 0 ? 0.5f : -0.5f; });
    gate->SetInputConstant(kThreshold, 0.0f);
    gate->PinChange(kInput, PIN_STATUS_STREAMING, 0, 3);
    EXPECT_TRUE(gate->Process(64));
    EXPECT_EQ(gate->ReportedStatus(kOutput), PIN_STATUS_STREAMING);
    ASSERT_EQ(gate->Log().Count(SEHOST_PIN_STATUS), 1u);
    // The log entry's ptr holds the clock at which the output's streaming status was reported,
    // which is the input event's clock 3 rather than the block start.
    EXPECT_EQ(gate->Log().Of(SEHOST_PIN_STATUS)[0].ptr, 3) << "reported at the event's clock";
    const std::vector<float> out = gate->ReadLast(kOutput);
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], i % 2 == 0 ? 0.5f : 0.0f) << i;

    // The input stops: one more block, then sleep, then no calls.
    gate->PinChange(kInput, PIN_STATUS_STATIC, 0, 64);
    // The input goes static at 64. The blocks from 64 and from 96 both still run, the second
    // ending in sleep, and the third block is skipped.
    EXPECT_TRUE(gate->Process(32));
    EXPECT_FALSE(gate->Sleeping());
    EXPECT_TRUE(gate->Process(32));
    EXPECT_TRUE(gate->Sleeping());
    EXPECT_FALSE(gate->Process(32));
    EXPECT_EQ(gate->SkippedCalls(), 1);
    EXPECT_TRUE(gate->GuardsIntact());
    EXPECT_EQ(gate->Close(), 1);
}

// A value pin's change reaches the module's variable at the event's sample,
// in the width the generation-1 frame stores it: the generation-2 host writes
// what the generation-1 frame writes itself, so both modules show the same.
TEST(ValuePins, ReachTheModuleAtTheEventsSampleInBothGenerations) {
    // Each row pairs a word sent to a value pin with the float the module should hold afterwards.
    // This covers the 16-bit truncation, any non-zero word being on, and wider counts.
    struct Row {
        std::int32_t pin;
        std::int32_t word;  // the value word sent
        float shown;        // what the module holds afterwards
    } rows[] = {
        {every_pin::kChoice, 6, 6.0f},
        {every_pin::kChoice, -3, -3.0f},
        {every_pin::kChoice, 65536 + 5, 5.0f},  // 16 bits wide: the low half only
        {every_pin::kEnable, 1, 1.0f},
        {every_pin::kEnable, 5, 1.0f},  // any non-zero word is on
        {every_pin::kEnable, 256, 1.0f},
        {every_pin::kCount, -100, -100.0f},
        {every_pin::kCount, 1 << 24, 16777216.0f},
        {every_pin::kWide, 1000000, 1000000.0f},
    };
    constexpr std::uint32_t kAt = 6;
    // Both generations of the module are loaded in turn. Each row gets a fresh instance so no
    // earlier change carries over.
    for (const char* path : {HOST_TEST_EVERY_PIN1, HOST_TEST_EVERY_PIN2}) {
        host::LoadResult loaded = host::Plugin::Load(path);
        ASSERT_TRUE(loaded) << loaded.message;
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(path) + " pin " + std::to_string(row.pin) + " word " +
                         std::to_string(row.word));
            std::unique_ptr<host::Instance> instance = loaded.plugin->CreateInstance();
            ASSERT_NE(instance, nullptr);
            // Rows whose pin lies past this module's pin count are skipped, which drops Wide for
            // generation 1.
            if (row.pin >= instance->pinCount()) continue;  // Wide: generation 2 only
            instance->Start();
            instance->PinChange(row.pin, PIN_STATUS_ONE_CHANGE, row.word, kAt);
            ASSERT_TRUE(instance->Process(16));
            // Output sample s carries the variable of pin kValuePins[s % kSlots], so each pin
            // shows up every kSlots samples. Its samples before kAt must still read 0.
            const std::vector<float> values = instance->ReadLast(every_pin::kOutValues);
            std::int32_t slot = 0;
            while (every_pin::kValuePins[slot] != row.pin) ++slot;
            for (std::uint32_t s = static_cast<std::uint32_t>(slot); s < values.size();
                 s += every_pin::kSlots) {
                EXPECT_EQ(values[s], s < kAt ? 0.0f : row.shown) << "at sample " << s;
            }
            // The neighbouring pins' variables keep their values.
            for (std::uint32_t s = 0; s < values.size(); ++s) {
                // Every sample belonging to another pin's slot must stay 0, so the change wrote
                // nothing outside its own variable.
                if (every_pin::kValuePins[s % every_pin::kSlots] != row.pin) {
                    EXPECT_EQ(values[s], 0.0f) << "at sample " << s;
                }
            }
            EXPECT_TRUE(instance->GuardsIntact());
        }
    }
}

}  // namespace
}  // namespace host_test
