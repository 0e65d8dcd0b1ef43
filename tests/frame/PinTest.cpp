// Pin enumeration at open, and how pins store changes and report status.
#include <gtest/gtest.h>

#include <cstring>

#include "FakeHost.h"
#include "RecordingModule.h"

namespace frame_test {
namespace {

using namespace se_sdk;

// Every test builds its modules against this one FakeHost, so fields such as pinCount must be set
// before Open, which reads them through the callback.
class PinTest : public ::testing::Test {
protected:
    // Callback answers only through the static FakeHost::current, so each test first points it at
    // this fixture's host.
    void SetUp() override { host.Activate(); }

    // Carries out one pin change at the module's clock.
    static void Change(RecordingModule& module, std::int32_t pin, std::int32_t status,
                       std::int32_t value) {
        // The event is stamped with the module's current clock, so it falls inside the one-frame
        // block processed next rather than in the past.
        HostEvent event{module.SampleClock(), EVENT_PIN_CHANGE, status, value, pin};
        module.Dispatch(SEMOD_ADD_EVENT, 0, 0, &event, 0.0f);
        // Processing one frame at offset 0 lets the module deliver the queued event before the
        // test looks at its effects.
        module.ProcessWithEvents(0, 1);
    }

    FakeHost host;
};

// The frame asks ascending indices until getPinInfo refuses, then asks the last described index
// again to see whether it repeats. With three descriptions and five host pins it asks 0, 1, 2, 3,
// then 2, and because pin 2 repeats, host pins 3 and 4 copy its WORD32 datatype. With no
// descriptions the second question is for index -1.
TEST_F(PinTest, EnumerationAsksInTheDocumentedOrder) {
    const PinDescription audio{DATATYPE_AUDIO, 0, true};
    const PinDescription repeating{DATATYPE_WORD32, PIN_FLAG_REPEATING, true};
    struct Case {
        const char* name;
        std::vector<PinDescription> pins;
        std::int32_t hostCount;
        std::vector<std::int32_t> asked;
        std::vector<std::int32_t> datatypes;  // per host pin after open
    } cases[] = {
        {"no host pins", {audio}, 0, {0, -1}, {}},
        {"module describes none", {}, 2, {0, -1}, {kUnboundDatatype, kUnboundDatatype}},
        {"repeating last pin", {audio, audio, repeating}, 5, {0, 1, 2, 3, 2},
         {DATATYPE_AUDIO, DATATYPE_AUDIO, DATATYPE_WORD32, DATATYPE_WORD32, DATATYPE_WORD32}},
        {"twelve of twelve", std::vector<PinDescription>(12, audio), 12,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 11},
         std::vector<std::int32_t>(12, DATATYPE_AUDIO)},
        {"host counts more, no repeat", {audio}, 3, {0, 1, 0},
         {DATATYPE_AUDIO, kUnboundDatatype, kUnboundDatatype}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.pinCount = c.hostCount;
        RecordingModule module(&FakeHost::Callback, c.pins);
        module.Open();
        EXPECT_EQ(module.askedPinInfo, c.asked);
        // The pin array follows the host's count, not the number of descriptions, so undescribed
        // pins still exist with kUnboundDatatype.
        ASSERT_EQ(module.getPinCount(), c.hostCount);
        for (std::int32_t i = 0; i < c.hostCount; ++i) {
            EXPECT_EQ(module.getPin(i)->m_datatype, c.datatypes[static_cast<std::size_t>(i)]) << i;
            EXPECT_EQ(module.getPin(i)->m_index, i);
            EXPECT_EQ(module.getPin(i)->m_status, PIN_STATUS_STATIC);
        }
    }
}

// Five host pins against two descriptions: the repeating second description covers host pins 1 to
// 4.
TEST_F(PinTest, OpenTakesClockThenCountThenBuffers) {
    host.sampleClock = 4096;
    host.pinCount = 5;
    RecordingModule module(&FakeHost::Callback,
                           {{DATATYPE_AUDIO, 0, true}, {DATATYPE_AUDIO, PIN_FLAG_REPEATING, false}});
    module.Open();
    EXPECT_EQ(module.SampleClock(), 4096u);
    ASSERT_GE(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[0].opcode, SEHOST_SAMPLE_CLOCK);
    EXPECT_EQ(host.calls[1].opcode, SEHOST_PIN_COUNT);
    // Pin 0 has a variable: the host fills it, the frame asks nothing. Pins 1
    // to 4 keep their buffer address in their own storage.
    const auto buffers = host.CallsWith(SEHOST_PIN_BUFFER);
    ASSERT_EQ(buffers.size(), 4u);
    for (std::int32_t i = 1; i < 5; ++i) {
        EXPECT_EQ(buffers[static_cast<std::size_t>(i - 1)].index, i);
        float* stored = nullptr;
        // The storage holds the pointer itself, so it is copied out byte for byte rather than read
        // through a cast.
        std::memcpy(&stored, module.getPin(i)->m_variable, sizeof stored);
        EXPECT_EQ(stored, host.buffers[i]);
    }
    EXPECT_EQ(module.getPin(0)->m_variable, &module.Variable(0));
    EXPECT_EQ(module.Variable(0), 0xABABABABABABABABull) << "the module's variable is not written";
}

// Each datatype stores a change differently; the 0xAB fill from the module's constructor shows
// which bytes a change wrote.
TEST_F(PinTest, ChangesAreStoredByDatatype) {
    host.pinCount = 6;
    RecordingModule module(&FakeHost::Callback, {{DATATYPE_LIST, 0, true},
                                                 {DATATYPE_SWITCH, 0, true},
                                                 {DATATYPE_WORD32, 0, true},
                                                 {DATATYPE_AUDIO, 0, true},
                                                 {DATATYPE_HOSTHELD, 0, true},
                                                 {7, 0, true}});
    module.Open();
    const std::uint64_t untouched = module.Variable(3);

    // 65536 + 3 is 0x10003; a list pin keeps only the low 16 bits, 0x0003, and the bytes above
    // stay at the fill value.
    Change(module, 0, PIN_STATUS_ONE_CHANGE, 65536 + 3);
    std::uint64_t expected = 0xABABABABABAB0003ull;
    EXPECT_EQ(module.Variable(0), expected) << "only the low 16 bits are written";

    // A switch writes one byte and turns a nonzero value into 1, as 5 becomes 1 here; the other
    // seven bytes keep the fill.
    Change(module, 1, PIN_STATUS_ONE_CHANGE, 5);
    EXPECT_EQ(module.Variable(1) & 0xFF, 1u);
    EXPECT_EQ(module.Variable(1) >> 8, 0xABABABABABABABull);
    Change(module, 1, PIN_STATUS_ONE_CHANGE, 0);
    EXPECT_EQ(module.Variable(1) & 0xFF, 0u);

    Change(module, 2, PIN_STATUS_STREAMING, -123456);
    std::int32_t word;
    std::memcpy(&word, &module.Variable(2), sizeof word);
    EXPECT_EQ(word, -123456);

    Change(module, 3, PIN_STATUS_STREAMING, 42);
    EXPECT_EQ(module.Variable(3), untouched) << "audio pins store nothing";
    EXPECT_EQ(module.getPin(3)->m_status, PIN_STATUS_STREAMING);

    host.calls.clear();
    // A host-held pin stores nothing locally; the frame hands the value to the host with
    // SEHOST_PIN_VALUE at the pin's index.
    Change(module, 4, PIN_STATUS_ONE_CHANGE, 31337);
    const auto values = host.CallsWith(SEHOST_PIN_VALUE);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].index, 4);
    EXPECT_EQ(values[0].value, 31337);

    // A datatype the frame does not store leaves the variable at the fill pattern.
    Change(module, 5, PIN_STATUS_ONE_CHANGE, 9);
    EXPECT_EQ(module.Variable(5), 0xABABABABABABABABull);

    // Seven changes were made: pin 0, pin 1 twice, then pins 2 to 5, so entry 4 is the audio pin
    // 3.
    ASSERT_EQ(module.notifications.size(), 7u) << "every change is told, whatever the datatype";
    EXPECT_EQ(module.notifications[0].status, PIN_STATUS_ONE_CHANGE);
    EXPECT_EQ(module.getPin(0)->m_status, PIN_STATUS_STATIC) << "a one-off change settles to static";
    EXPECT_EQ(module.notifications[4].status, PIN_STATUS_STREAMING);
}

TEST_F(PinTest, OwnStorageWithoutVariable) {
    host.pinCount = 4;
    RecordingModule module(&FakeHost::Callback, {{DATATYPE_LIST, 0, false},
                                                 {DATATYPE_SWITCH, 0, false},
                                                 {DATATYPE_WORD32, 0, false},
                                                 {DATATYPE_WORD32B, 0, false}});
    module.Open();
    // Without a bound variable, list, switch and word pins point m_variable at their own
    // m_storage.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(module.getPin(i)->m_variable, module.getPin(i)->m_storage);
    EXPECT_EQ(module.getPin(3)->m_variable, nullptr) << "generation 1 keeps no value for datatype 8";
    // 0x12345 keeps its low 16 bits, 0x2345, in the pin's own storage.
    Change(module, 0, PIN_STATUS_ONE_CHANGE, 0x12345);
    std::uint16_t list;
    std::memcpy(&list, module.getPin(0)->m_storage, sizeof list);
    EXPECT_EQ(list, 0x2345);
    Change(module, 3, PIN_STATUS_ONE_CHANGE, 7);  // stores nothing, still told
    EXPECT_EQ(module.notifications.back().pinIndex, 3);
}

TEST_F(PinTest, SendStatusChangeReportsClockInPointer) {
    host.pinCount = 1;
    RecordingModule module(&FakeHost::Callback, {{DATATYPE_AUDIO, 0, true}});
    module.Open();
    host.calls.clear();
    // The clock travels in the pointer argument and opt is 0; the host is told, but the pin's own
    // status stays static.
    module.getPin(0)->SendStatusChange(512, PIN_STATUS_STREAMING);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].opcode, SEHOST_PIN_STATUS);
    EXPECT_EQ(host.calls[0].index, 0);
    EXPECT_EQ(host.calls[0].value, PIN_STATUS_STREAMING);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(host.calls[0].ptr), 512u);
    EXPECT_EQ(host.calls[0].opt, 0.0f);
    EXPECT_EQ(module.getPin(0)->m_status, PIN_STATUS_STATIC);
}

TEST_F(PinTest, EventsForPinsOutsideTheArrayAreIgnored) {
    host.pinCount = 2;
    RecordingModule module(&FakeHost::Callback, {{DATATYPE_LIST, 0, true}});
    module.Open();
    // -1, the host count 2, 1000 and INT32_MIN all fall outside the two-pin array, so no
    // OnPinChange follows.
    for (std::int32_t pin : {-1, 2, 1000, INT32_MIN}) Change(module, pin, PIN_STATUS_STREAMING, 1);
    EXPECT_TRUE(module.notifications.empty());
    // Pin 1 is counted by the host but not described: status only.
    Change(module, 1, PIN_STATUS_STREAMING, 77);
    ASSERT_EQ(module.notifications.size(), 1u);
    EXPECT_EQ(module.getPin(1)->m_status, PIN_STATUS_STREAMING);
    // With no description the pin never got a variable, yet the module is still notified of the
    // change.
    EXPECT_EQ(module.getPin(1)->m_variable, nullptr);
}

}  // namespace
}  // namespace frame_test
