// The emulator as a host of one instance: buffers and the module variables,
// the callback's answers, the call log and the host clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <iterator>

#include "FakeModule2.h"
#include "host/Host.h"
#include "se_sdk/ModuleRecord.h"
#include "se_sdk/SEPin.h"

namespace host_test {
namespace {

using namespace se_sdk;

// Each test loads the plug-in library afresh and keeps only the Plugin. A failed load stops the
// test with the loader's message.
class TavrelInstance : public ::testing::Test {
protected:
    void SetUp() override {
        host::LoadResult loaded = host::Plugin::Load(host::PluginPath("Tavrel"));
        ASSERT_TRUE(loaded) << loaded.message;
        plugin = std::move(loaded.plugin);
    }

    // Copies sizeof(T) bytes from the pin's variable address, so the caller must name the width
    // the module stores, for example int16_t for the list pin.
    template <class T>
    static T VariableOf(const host::Instance& instance, std::int32_t pin) {
        T value;
        std::memcpy(&value, instance.pins()[static_cast<std::size_t>(pin)].variable, sizeof value);
        return value;
    }

    std::unique_ptr<host::Plugin> plugin;
};

// Each audio pin gets a distinct buffer, and the module's variable already holds that buffer's
// address before Start. Index 12 is past the 12 pins, so it reports kUnboundDatatype and no
// buffer.
TEST_F(TavrelInstance, BuffersReachTheModuleVariables) {
    host::InstanceOptions options;
    options.blockSize = 256;
    auto instance = plugin->CreateInstance(options);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->pinCount(), 12);
    EXPECT_EQ(instance->BufferFrames(), 256);
    for (std::int32_t pin = 0; pin < 12; ++pin) {
        SCOPED_TRACE(pin);
        const bool audio = instance->PinDatatype(pin) == DATATYPE_AUDIO;
        EXPECT_EQ(instance->Buffer(pin) != nullptr, audio);
        if (audio) {
            EXPECT_EQ(VariableOf<float*>(*instance, pin), instance->Buffer(pin));
        }
    }
    EXPECT_NE(instance->Buffer(0), instance->Buffer(9)) << "each pin its own buffer";
    EXPECT_EQ(instance->PinDatatype(12), kUnboundDatatype);
    EXPECT_EQ(instance->Buffer(12), nullptr);
}

// The log is empty before Start. Opening then asks the clock first and the pin count second, and
// the clock answer is the configured start of 5000.
TEST_F(TavrelInstance, OpenAsksClockThenPinCount) {
    host::InstanceOptions options;
    options.startClock = 5000;
    auto instance = plugin->CreateInstance(options);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->Log().Size(), 0u) << "creation and pin questions call nobody";
    instance->Start();
    const std::vector<host::HostCall>& calls = instance->Log().All();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].opcode, SEHOST_SAMPLE_CLOCK);
    EXPECT_EQ(calls[1].opcode, SEHOST_PIN_COUNT);
    EXPECT_EQ(calls[0].clock, 5000u);
}

// The list change is due at 1100. The first block covers 1000 to 1063 and misses it; Process(8,
// 48) covers 1064 to 1111 and applies it, leaving the clock at 1112.
TEST_F(TavrelInstance, ListChangeLandsAtItsSampleAndClockAdvances) {
    host::InstanceOptions options;
    options.startClock = 1000;
    options.blockSize = 64;
    auto instance = plugin->CreateInstance(options);
    ASSERT_NE(instance, nullptr);
    instance->Start();
    constexpr std::int32_t kFilterType = 3;
    EXPECT_EQ(VariableOf<std::int16_t>(*instance, kFilterType), 0);
    instance->SetListValue(kFilterType, 2, 1100);
    EXPECT_TRUE(instance->Process(64));
    EXPECT_EQ(VariableOf<std::int16_t>(*instance, kFilterType), 0) << "not due in the first block";
    EXPECT_EQ(instance->Clock(), 1064u);
    EXPECT_TRUE(instance->Process(8, 48));
    EXPECT_EQ(VariableOf<std::int16_t>(*instance, kFilterType), 2);
    EXPECT_EQ(instance->Clock(), 1112u);
    // Dispatch sends an opcode straight to the module and returns the module's answer.
    EXPECT_EQ(instance->Dispatch(SEMOD_QUEUE_EMPTY), 1);

    // After SetClock, Resume makes the module ask the clock exactly once and receive 7000.
    // Processing a closed instance throws.
    instance->SetClock(7000);
    instance->Log().Clear();
    instance->Resume();
    ASSERT_EQ(instance->Log().Count(SEHOST_SAMPLE_CLOCK), 1u);
    EXPECT_EQ(instance->Log().Of(SEHOST_SAMPLE_CLOCK)[0].clock, 7000u);
    EXPECT_TRUE(instance->GuardsIntact());
    EXPECT_EQ(instance->Close(), 1);
    EXPECT_TRUE(instance->closed());
    EXPECT_THROW(instance->Process(64), std::logic_error);
}

// With 32-frame buffers, zero frames, offset plus frames past 32, and a negative offset all throw
// before any clock moves. Offset 31 with 1 frame fits exactly.
TEST_F(TavrelInstance, ProcessRangeIsChecked) {
    host::InstanceOptions options;
    options.blockSize = 32;
    auto instance = plugin->CreateInstance(options);
    ASSERT_NE(instance, nullptr);
    instance->Start();
    EXPECT_THROW(instance->Process(0), std::out_of_range);
    EXPECT_THROW(instance->Process(1, 32), std::out_of_range);
    EXPECT_THROW(instance->Process(-1, 4), std::out_of_range);
    EXPECT_EQ(instance->Clock(), 0u) << "a refused call moves no clock";
    EXPECT_TRUE(instance->Process(31, 1));
}

// Each instance keeps its own log and clock. Closing a leaves b free to run 64 frames from 20 to
// 84.
TEST_F(TavrelInstance, TwoInstancesKeepTheirOwnLogsAndClocks) {
    host::InstanceOptions first;
    first.startClock = 10;
    host::InstanceOptions second;
    second.startClock = 20;
    auto a = plugin->CreateInstance(first);
    auto b = plugin->CreateInstance(second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a->Start();
    EXPECT_EQ(b->Log().Size(), 0u);
    b->Start();
    EXPECT_EQ(a->Log().Of(SEHOST_SAMPLE_CLOCK).at(0).clock, 10u);
    EXPECT_EQ(b->Log().Of(SEHOST_SAMPLE_CLOCK).at(0).clock, 20u);
    a->Close();
    b->Process(64);
    EXPECT_EQ(b->Clock(), 84u);
}

// The callback's answers, asked directly, with what the log keeps of them.
TEST(HostCallback, AnswersAndLog) {
    // A pin count of 6 repeats the Aux description as pins 3, 4 and 5, each with its own buffer.
    host::Plugin fake(FakeModule2::Entries());
    host::InstanceOptions options;
    options.startClock = 0xFFFFFFF0u;
    options.pinCount = 6;  // two more repeated Aux pins
    options.blockSize = 32;
    auto instance = fake.CreateInstance(options);
    ASSERT_NE(instance, nullptr);
    FakeModule2* module = FakeModule2::FromRecord(instance->record());
    // Turns a buffer pointer into the HostWord that the PIN_BUFFER case answers with.
    const auto address = [](const float* p) {
        return static_cast<HostWord>(reinterpret_cast<std::uintptr_t>(p));
    };
    struct Case {
        std::int32_t opcode;
        std::int32_t index;
        HostWord value;
        HostWord expected;
    } cases[] = {
        {SEHOST_SAMPLE_CLOCK, 0, 0, static_cast<HostWord>(0xFFFFFFF0u)},
        {SEHOST_PIN_COUNT, 0, 0, 6},
        {SEHOST_PIN_BUFFER, 0, 0, address(instance->Buffer(0))},
        {SEHOST_PIN_BUFFER, 5, 0, address(instance->Buffer(5))},
        {SEHOST_PIN_BUFFER, 2, 0, 0},  // a list pin has no buffer
        {SEHOST_PIN_BUFFER, 6, 0, 0},  // past the count
        {SEHOST_PIN_BUFFER, -1, 0, 0},
        {SEHOST_PIN_STATUS, 1, 2, 0},
        {SEHOST_PIN_VALUE, 2, 77, 0},
        {SEHOST_SLEEP, 0, 0, 0},
        {SEHOST_PROCESS_CHANGED, 0, 0, 0},
        {99, 0, 0, 0},
    };
    // Every case is logged even when answered with 0, including opcode 99, which is not among
    // those named. STATUS, VALUE, SLEEP and PROCESS_CHANGED also change the instance state checked
    // below.
    for (const Case& c : cases) {
        EXPECT_EQ(instance->AnswerHostCall(c.opcode, c.index, c.value, nullptr, 0.0f), c.expected)
            << "opcode " << c.opcode << " index " << c.index;
    }
    EXPECT_NE(instance->Buffer(5), nullptr);
    EXPECT_NE(instance->Buffer(5), instance->Buffer(4));
    EXPECT_EQ(instance->ReportedStatus(1), 2);
    EXPECT_EQ(instance->ReportedStatus(0), -1);
    EXPECT_EQ(instance->HeldValue(2), 77);
    EXPECT_TRUE(instance->Sleeping());
    EXPECT_EQ(instance->SleepRequests(), 1);
    EXPECT_EQ(instance->ProcessChanges(), 1);
    // Case 7 is the status call, logged with its index and value. Nothing has run, so every entry
    // carries the start clock.
    ASSERT_EQ(instance->Log().Size(), std::size(cases));
    EXPECT_EQ(instance->Log().Count(SEHOST_PIN_BUFFER), 5u);
    EXPECT_EQ(instance->Log().All()[7].index, 1);
    EXPECT_EQ(instance->Log().All()[7].value, 2);
    for (const host::HostCall& call : instance->Log().All()) EXPECT_EQ(call.clock, 0xFFFFFFF0u);

    // The module's own calls reach the same instance through its record.
    instance->Log().Clear();
    // Open alone, without Start, asks the pin count, In's buffer, and a process change. Out's
    // address arrives through its variable, with no call.
    instance->Open();
    EXPECT_EQ(
        instance->Log().Opcodes(),
        (std::vector<std::int32_t>{SEHOST_PIN_COUNT, SEHOST_PIN_BUFFER, SEHOST_PROCESS_CHANGED}));
    EXPECT_EQ(module->pinCount, 6);
    EXPECT_EQ(module->input, instance->Buffer(0));
    EXPECT_EQ(module->output, instance->Buffer(1)) << "written through the pin's variable";
}

// A record made from the entries with the Plugin's callback but owned by no instance logs its
// calls to the global orphan log. That log is cleared on both sides so other tests never see these
// calls.
TEST(HostCallback, UnknownRecordsAreOrphans) {
    host::ClearOrphanCalls();
    const host::Entries entries = FakeModule2::Entries();
    se_sdk2::ModuleRecord* record = entries.makeModule(0, 1, host::Plugin::Callback(), 0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->dispatcher(record, SEMOD_OPEN, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(host::OrphanCalls().Count(SEHOST_PIN_COUNT), 1u);
    EXPECT_EQ(host::OrphanCalls().Size(), 3u);
    EXPECT_EQ(record->dispatcher(record, SEMOD_CLOSE, 0, 0, nullptr, 0.0f), 1);
    host::ClearOrphanCalls();
}

// 2.5 volts reaches the module as 0.25, one tenth of its value, on every sample of the block.
TEST(Buffers, InputsAndGuards) {
    host::Plugin fake(FakeModule2::Entries());
    host::InstanceOptions options;
    options.blockSize = 16;
    options.startClock = 100;
    auto instance = fake.CreateInstance(options);
    ASSERT_NE(instance, nullptr);
    instance->Start();

    instance->SetInputVolts(0, 2.5f);
    EXPECT_TRUE(instance->Process(16));
    EXPECT_EQ(instance->ReadLast(1), std::vector<float>(16, 0.25f));

    // The clock is now 116, so the 3 frames at offset 4 read 116 to 118. Sample 3, outside that
    // range, keeps the previous block's 0.25.
    instance->SetInputSignal(0, [](std::uint32_t clock) { return static_cast<float>(clock); });
    EXPECT_TRUE(instance->Process(4, 3));
    EXPECT_EQ(instance->ReadLast(1), (std::vector<float>{116.0f, 117.0f, 118.0f}));
    EXPECT_EQ(instance->Read(1, 3, 1), std::vector<float>{0.25f}) << "outside the range untouched";

    // Two samples given for a 4-frame run leave the last two input frames at 0.
    instance->SetInputSamples(0, {1.0f, 2.0f});
    EXPECT_TRUE(instance->Process(10, 4));
    EXPECT_EQ(instance->ReadLast(1), (std::vector<float>{1.0f, 2.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(instance->GuardsIntact());

    // Writing at index -1 lands on the guard before Out's buffer. A list pin takes no constant and
    // throws.
    instance->Buffer(1)[-1] = 0.0f;  // as a module writing before its buffer would
    EXPECT_FALSE(instance->GuardsIntact());
    EXPECT_THROW(instance->SetInputConstant(2, 1.0f), std::invalid_argument) << "a list pin";
}

// What a module overrunning its block computes from the guards it reads past
// its inputs' ends (or from the output's own, for anything but the
// identity) is never the guard it writes over, and no arithmetic on numbers
// gives an output's unwritten NaN.
TEST(Buffers, GuardsNoArithmeticForges) {
    // Both seeds are checked. SameBits compares bit patterns, since == can never match a NaN or
    // tell the unwritten NaN from another.
    for (const std::uint64_t seed : {std::uint64_t{1}, host::GuardPattern::kDefaultSeed}) {
        const host::GuardPattern guards(seed);
        auto same = [](float a, float b) { return host::GuardPattern::SameBits(a, b); };
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // The range runs 16 samples past each end of a 4096-sample span, covering the guards read
        // before and after the buffers.
        for (std::int32_t index = -16; index < 4096 + 16; ++index) {
            const float in1 = guards.Outside(0, index);
            const float in2 = guards.Outside(1, index);
            const float out = guards.Outside(2, index);
            ASSERT_TRUE(std::isfinite(in1) && std::isfinite(out)) << index;
            for (const float y : {in1, in2, in1 + in2, in1 * in2, 0.5f * in1, in1 - in2,
                                  out * 0.5f, out + in1, -out}) {
                ASSERT_FALSE(same(y, out)) << "buffer 2, sample " << index;
            }
            const float unwritten = guards.Unwritten(2, index);
            ASSERT_TRUE(std::isnan(unwritten));
            // Plain NaN, NaN products, infinity times zero, another buffer's unwritten value and
            // the neighbouring sample's value must all differ in bits from this sample's unwritten
            // NaN.
            for (const float y : {nan, in1 * nan, std::numeric_limits<float>::infinity() * 0.0f,
                                  guards.Unwritten(0, index) + 1.0f,
                                  guards.Unwritten(2, index + 1)}) {
                ASSERT_FALSE(same(y, unwritten)) << "buffer 2, sample " << index;
            }
        }
    }
}

}  // namespace
}  // namespace host_test
