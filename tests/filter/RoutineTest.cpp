// Routine selection and sleep, as the host sees them through the built
// plug-in: switching at the event's sample, status reports, silence and the
// sleep countdown, stage changes that keep the old histories, the flush of
// subnormal outputs, and hosts that count fewer pins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Reference.h"
#include "TavrelPlugin.h"
#include "se_sdk/HostCallback.h"
#include "se_sdk/SEPin.h"

namespace filter_test {
namespace {

using se_sdk::PIN_STATUS_ONE_CHANGE;
using se_sdk::PIN_STATUS_STATIC;
using se_sdk::PIN_STATUS_STREAMING;
using se_sdk::SEHOST_PIN_STATUS;
using se_sdk::SEHOST_SLEEP;

constexpr std::int32_t kBlock = 64;

float Noise(std::uint32_t t) {
    std::uint32_t x = t * 2654435761u + 12345u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return static_cast<float>(x & 0xFFFFFF) / 8388608.0f - 1.0f;
}

std::vector<float> RunBlocks(host::Instance& instance, std::int32_t blocks) {
    std::vector<float> out;
    for (std::int32_t b = 0; b < blocks; ++b) {
        instance.Process(kBlock);
        const std::vector<float> last = instance.ReadLast(pin::kOutput);
        out.insert(out.end(), last.begin(), last.end());
    }
    return out;
}

struct StatusReport {
    std::int32_t pin, status;
    se_sdk::HostWord clock;
    bool operator==(const StatusReport& o) const {
        return pin == o.pin && status == o.status && clock == o.clock;
    }
};
std::ostream& operator<<(std::ostream& os, const StatusReport& r) {
    return os << "(pin " << r.pin << ", status " << r.status << " @" << r.clock << ")";
}

std::vector<StatusReport> Reports(const host::Instance& instance) {
    std::vector<StatusReport> out;
    for (const host::HostCall& c : instance.Log().Of(SEHOST_PIN_STATUS)) {
        out.push_back({c.index, static_cast<std::int32_t>(c.value), c.ptr});
    }
    return out;
}

// Clocks (host clock at the call) of the sleep requests.
std::vector<std::uint32_t> SleepClocks(const host::Instance& instance) {
    std::vector<std::uint32_t> out;
    for (const host::HostCall& c : instance.Log().Of(SEHOST_SLEEP)) out.push_back(c.clock);
    return out;
}

// LP, then Custom passing the input through from sample 100, then LP again
// from 150 with unchanged Center Freq and Bandwidth.
TEST(Routines, SwitchAtTheEventSampleAndRedesignAfterCustom) {
    std::unique_ptr<host::Instance> instance = StartTavrel(kBlock);
    instance->SetInputSignal(pin::kInput, Noise);
    instance->SetInputConstant(pin::kCenter, 100.0f);
    instance->SetInputConstant(pin::kBandwidth, 0.3f);
    instance->SetInputConstant(pin::kA0, 0.1f);  // a0 = 1, the rest 0
    instance->PinChange(pin::kInput, PIN_STATUS_STREAMING, 0, 0);
    instance->SetListValue(pin::kType, 4, 100);
    instance->SetListValue(pin::kType, 0, 150);
    const std::vector<float> out = RunBlocks(*instance, 4);

    auto passedThrough = [&](std::uint32_t n) { return Bits(out[n]) == Bits(Noise(n)); };
    int equalBefore = 0, equalAfter = 0;
    for (std::uint32_t n = 0; n < 100; ++n) equalBefore += passedThrough(n);
    for (std::uint32_t n = 100; n < 150; ++n) ASSERT_TRUE(passedThrough(n)) << n;
    for (std::uint32_t n = 150; n < 256; ++n) equalAfter += passedThrough(n);
    EXPECT_LE(equalBefore, 1);
    EXPECT_LE(equalAfter, 1) << "back on LP coefficients, not the Custom ones";
    EXPECT_FALSE(passedThrough(99));
    EXPECT_FALSE(passedThrough(150));

    // Every change that finds the module active reports the Output streaming.
    const std::vector<StatusReport> expected = {{pin::kOutput, PIN_STATUS_STREAMING, 0},
                                                {pin::kOutput, PIN_STATUS_STREAMING, 100},
                                                {pin::kOutput, PIN_STATUS_STREAMING, 150}};
    EXPECT_EQ(Reports(*instance), expected);
    EXPECT_EQ(instance->SleepRequests(), 0);
}

// Silence from the sample the last change took effect; after a block of it
// the Output is reported once more and sleep is asked, at the first sample
// of the piece that ends the countdown, and again on every later call.
TEST(Routines, SilenceThenReportAndSleep) {
    std::unique_ptr<host::Instance> instance = StartTavrel(kBlock);
    instance->SetInputSignal(pin::kInput, Noise);
    instance->SetInputConstant(pin::kCenter, 100.0f);
    instance->SetInputConstant(pin::kBandwidth, 0.3f);
    instance->PinChange(pin::kInput, PIN_STATUS_STREAMING, 0, 0);
    instance->PinChange(pin::kInput, PIN_STATUS_STATIC, 0, 300);
    const std::vector<float> out = RunBlocks(*instance, 7);  // to 448
    for (std::size_t n = 290; n < 300; ++n) EXPECT_NE(out[n], 0.0f) << n;
    for (std::size_t n = 300; n < out.size(); ++n) ASSERT_EQ(Bits(out[n]), 0u) << n;

    const std::vector<StatusReport> expected = {{pin::kOutput, PIN_STATUS_STREAMING, 0},
                                                {pin::kOutput, PIN_STATUS_ONE_CHANGE, 320},
                                                {pin::kOutput, PIN_STATUS_ONE_CHANGE, 384}};
    EXPECT_EQ(Reports(*instance), expected);
    EXPECT_EQ(SleepClocks(*instance), (std::vector<std::uint32_t>{320, 384}));
    const std::vector<std::int32_t> order = instance->Log().Opcodes();
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[order.size() - 2], SEHOST_PIN_STATUS) << "the report comes before the sleep";
    EXPECT_EQ(order.back(), SEHOST_SLEEP);

    // A pending event holds the sleep request back.
    instance->Log().Clear();
    instance->SetListValue(pin::kType, 1, 1000);
    RunBlocks(*instance, 2);
    EXPECT_EQ(instance->Log().Size(), 0u);
}

// A change during the countdown that leaves the module idle starts it again.
TEST(Routines, CountdownRestartsOnEveryIdleChange) {
    std::unique_ptr<host::Instance> instance = StartTavrel(kBlock);
    instance->SetInputSignal(pin::kInput, Noise);
    instance->PinChange(pin::kInput, PIN_STATUS_STREAMING, 0, 0);
    instance->PinChange(pin::kInput, PIN_STATUS_STATIC, 0, 300);
    instance->SetListValue(pin::kType, 1, 340);
    RunBlocks(*instance, 8);
    EXPECT_EQ(SleepClocks(*instance), (std::vector<std::uint32_t>{384, 448}));
}

// Pins 0..8 streaming make the module active; a one-off change does not;
// pins 10 and 11 count only while their own change is being handled.
TEST(Routines, WhichPinsMakeTheModuleActive) {
    struct Row {
        std::int32_t pin, status;
        bool active;
    };
    std::vector<Row> rows;
    for (std::int32_t p = 0; p <= 8; ++p) rows.push_back({p, PIN_STATUS_STREAMING, true});
    rows.push_back({pin::kInput, PIN_STATUS_ONE_CHANGE, false});
    rows.push_back({pin::kCenter, PIN_STATUS_ONE_CHANGE, false});
    for (const Row& row : rows) {
        SCOPED_TRACE("pin " + std::to_string(row.pin) + " status " + std::to_string(row.status));
        std::unique_ptr<host::Instance> instance = StartTavrel(kBlock);
        instance->PinChange(row.pin, row.status, 0, 10);
        RunBlocks(*instance, 3);
        EXPECT_EQ(instance->ReportedStatus(pin::kOutput),
                  row.active ? PIN_STATUS_STREAMING : PIN_STATUS_ONE_CHANGE);
        EXPECT_EQ(instance->SleepRequests() > 0, !row.active);
    }
    for (std::int32_t p : {pin::kMode, pin::kStages}) {
        SCOPED_TRACE(p);
        std::unique_ptr<host::Instance> instance = StartTavrel(kBlock);
        instance->PinChange(p, PIN_STATUS_STREAMING, 2, 10);
        instance->SetListValue(pin::kType, 0, 20);
        RunBlocks(*instance, 3);
        const std::vector<StatusReport> expected = {{pin::kOutput, PIN_STATUS_STREAMING, 10},
                                                    {pin::kOutput, PIN_STATUS_ONE_CHANGE, 64},
                                                    {pin::kOutput, PIN_STATUS_ONE_CHANGE, 128}};
        EXPECT_EQ(Reports(*instance), expected);
    }
}

// With n stages the output is the input passed n times through one section;
// a stage count raised mid-stream reuses the histories those stages held
// when they last ran. Custom coefficients make the section known exactly.
TEST(Routines, StageChangesKeepTheOldHistories) {
    std::unique_ptr<host::Instance> instance = StartTavrel(kBlock);
    const float pins[5] = {0.02f, 0.04f, 0.02f, -0.15f, 0.06f};
    for (int i = 0; i < 5; ++i) instance->SetInputConstant(pin::kA0 + i, pins[i]);
    instance->SetInputSignal(pin::kInput, Noise);
    instance->PinChange(pin::kInput, PIN_STATUS_STREAMING, 0, 0);
    instance->SetListValue(pin::kType, 4, 0);
    struct Segment {
        std::uint32_t from;
        std::int32_t stages;
    };
    const Segment segments[] = {{0, 4}, {100, 2}, {230, 4}, {300, 8}, {301, 3}, {333, 8}};
    for (const Segment& s : segments) instance->SetListValue(pin::kStages, s.stages, s.from);
    const std::vector<float> out = RunBlocks(*instance, 7);

    ReferenceCascade ref;
    ref.a0 = pins[0] * 10.0f;
    ref.a1 = pins[1] * 10.0f;
    ref.a2 = pins[2] * 10.0f;
    ref.b1 = pins[3] * 10.0f;
    ref.b2 = pins[4] * 10.0f;
    std::vector<float> expected;
    for (std::size_t i = 0; i < std::size(segments); ++i) {
        const std::uint32_t end = i + 1 < std::size(segments) ? segments[i + 1].from : 448;
        std::vector<float> in;
        for (std::uint32_t t = segments[i].from; t < end; ++t) in.push_back(Noise(t));
        const std::vector<float> part = ref.Run(in, segments[i].stages);
        expected.insert(expected.end(), part.begin(), part.end());
    }
    ASSERT_EQ(out.size(), expected.size());
    for (std::size_t n = 0; n < out.size(); ++n) ASSERT_EQ(Bits(out[n]), Bits(expected[n])) << n;
}

// Zero and subnormal outputs of the last stage leave as +0.0.
TEST(Routines, SubnormalOutputsBecomePositiveZero) {
    std::unique_ptr<host::Instance> instance = StartTavrel(kBlock);
    instance->SetInputConstant(pin::kA0, 0.1f);  // passes the input through
    instance->PinChange(pin::kInput, PIN_STATUS_STREAMING, 0, 0);
    instance->SetListValue(pin::kType, 4, 0);
    const std::vector<float> in = {1e-40f, -1e-40f, -0.0f, 1e-38f, 2e-38f, -2e-38f, 0.5f};
    instance->SetInputSamples(pin::kInput, in);
    instance->Process(static_cast<std::int32_t>(in.size()));
    const std::vector<float> out = instance->ReadLast(pin::kOutput);
    const std::vector<float> expected = {0.0f, 0.0f, 0.0f, 0.0f, 2e-38f, -2e-38f, 0.5f};
    for (std::size_t n = 0; n < in.size(); ++n) EXPECT_EQ(Bits(out[n]), Bits(expected[n])) << n;
}

// A host that counts fewer pins: the module touches no pin beyond the count
// and no buffer it was not given, and still sleeps when idle.
TEST(Routines, HostsThatCountFewerPins) {
    for (std::int32_t count : {0, 1, 5, 9, 10}) {
        SCOPED_TRACE(count);
        host::InstanceOptions options;
        options.blockSize = kBlock;
        options.pinCount = count;
        std::unique_ptr<host::Instance> instance = Tavrel().CreateInstance(options);
        instance->Start();
        for (std::int32_t p = 0; p < count && p <= 8; ++p) {
            instance->PinChange(p, PIN_STATUS_STREAMING, 0, 0);
            if (instance->Buffer(p) != nullptr) instance->SetInputConstant(p, 0.25f);
        }
        for (int b = 0; b < 2; ++b) instance->Process(kBlock);
        if (count > pin::kOutput) {
            EXPECT_NE(instance->Read(pin::kOutput, 0, kBlock), std::vector<float>(kBlock, 0.0f));
        }
        for (std::int32_t p = 0; p < count && p <= 8; ++p) {
            instance->PinChange(p, PIN_STATUS_STATIC, 0, instance->Clock());
        }
        for (int b = 0; b < 3; ++b) instance->Process(kBlock);
        for (const StatusReport& r : Reports(*instance)) EXPECT_LT(r.pin, count);
        EXPECT_EQ(Reports(*instance).empty(), count <= pin::kOutput);
        if (count > 0) {
            EXPECT_GT(instance->SleepRequests(), 0);
        }
        EXPECT_TRUE(instance->GuardsIntact());
    }
}

}  // namespace
}  // namespace filter_test
