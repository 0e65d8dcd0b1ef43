// The host's feeding policy, through a hand-made generation-2 module that
// logs every call: the first run's events, one-off changes with the held
// samples they bring, streaming, and outputs held while the module sleeps.
#include <gtest/gtest.h>

#include <vector>

#include "FakeModule2.h"
#include "host/Feeder.h"
#include "se_sdk/EventCodes.h"
#include "se_sdk/PinCodes.h"

namespace host_test {
namespace {

using namespace se_sdk;

// Host pins of the fake module: 0 In, 1 Out, 2 Mode (list), 3 Aux (audio in).
constexpr std::int32_t kIn = 0;
constexpr std::int32_t kOut = 1;
constexpr std::int32_t kMode = 2;
constexpr std::int32_t kAux = 3;

class Feeding : public ::testing::Test {
protected:
    void SetUp() override {
        host::FeederOptions options;
        options.blockSize = 64;
        options.changeRoom = 4;
        options.startClock = 1000;
        feeder = host::Feeder::Create(FakeModule2::Entries(), options);
        ASSERT_NE(feeder, nullptr);
        module = FakeModule2::FromRecord(feeder->driver().record());
    }

    // The events the module was handed, as "pin status word @time".
    std::vector<std::string> Events() const {
        std::vector<std::string> text;
        for (const FakeCall& c : module->calls) {
            if (c.kind != FakeCall::Event || c.event.event_type != EVENT_PIN_CHANGE) continue;
            text.push_back(std::to_string(c.event.extra) + " " + std::to_string(c.event.value) +
                           " " + std::to_string(c.event.value2) + " @" +
                           std::to_string(c.event.time_stamp));
        }
        return text;
    }

    void FillIn(std::int32_t frames, float first) {
        float* in = feeder->Buffer(kIn);
        for (std::int32_t i = 0; i < frames; ++i) in[i] = first + static_cast<float>(i);
    }

    std::unique_ptr<host::Feeder> feeder;
    FakeModule2* module = nullptr;
};

TEST_F(Feeding, TheFirstRunSendsOneEventPerInput) {
    feeder->Stream(kIn, 0);
    feeder->Hold(kAux, 0.25f, 0, 0);
    feeder->Hold(kAux, 0.5f, 0, 0);  // before the first run: only the last counts
    FillIn(16, 1.0f);
    ASSERT_TRUE(feeder->Run(16));
    EXPECT_EQ(Events(), (std::vector<std::string>{"0 2 0 @1000", "2 1 0 @1000", "3 1 0 @1000"}));
    for (std::int32_t i = 0; i < 16; ++i) ASSERT_EQ(feeder->Buffer(kAux)[i], 0.5f) << i;
    EXPECT_EQ(feeder->Buffer(kOut)[15], 16.0f) << "the module passes its input through";
    EXPECT_EQ(feeder->Clock(), 1016u);
}

TEST_F(Feeding, InputsNotSaidStartAtTheirDefaultsAndHeld) {
    ASSERT_TRUE(feeder->Run(8));
    EXPECT_EQ(Events(), (std::vector<std::string>{"0 1 0 @1000", "2 1 0 @1000", "3 1 0 @1000"}));
    EXPECT_EQ(feeder->Buffer(kIn)[7], 0.0f);
}

TEST_F(Feeding, AHeldSampleChangesAtItsOwnSample) {
    feeder->Stream(kIn, 0);
    ASSERT_TRUE(feeder->Run(16));
    module->calls.clear();
    // Two changes in the next run, in the order given; one past it; one late.
    EXPECT_TRUE(feeder->Hold(kAux, 0.75f, 0, 1016 + 20));
    EXPECT_TRUE(feeder->Hold(kAux, 0.5f, 0, 1016 + 10));
    EXPECT_TRUE(feeder->Hold(kAux, 1.0f, 0, 1016 + 40));
    EXPECT_TRUE(feeder->Hold(kMode, 0.0f, 1, 1016 + 5));
    ASSERT_TRUE(feeder->Run(32));
    const float* aux = feeder->Buffer(kAux);
    for (std::int32_t i = 0; i < 32; ++i) {
        const float expected = i < 10 ? 0.0f : i < 20 ? 0.5f : 0.75f;
        ASSERT_EQ(aux[i], expected) << i;
    }
    EXPECT_EQ(Events(), (std::vector<std::string>{"2 1 1 @1021", "3 1 0 @1026", "3 1 0 @1036"}));
    module->calls.clear();
    ASSERT_TRUE(feeder->Run(32));
    for (std::int32_t i = 0; i < 32; ++i) ASSERT_EQ(aux[i], i < 8 ? 0.75f : 1.0f) << i;
    EXPECT_EQ(Events(), (std::vector<std::string>{"3 1 0 @1056"}));

    // The run after holds the last sample throughout, with no change due.
    ASSERT_TRUE(feeder->Run(32));
    for (std::int32_t i = 0; i < 32; ++i) ASSERT_EQ(aux[i], 1.0f) << i;

    // A change already past takes effect at the next run's start.
    EXPECT_TRUE(feeder->Hold(kAux, -1.0f, 0, 1000));
    ASSERT_TRUE(feeder->Run(4));
    for (std::int32_t i = 0; i < 4; ++i) ASSERT_EQ(aux[i], -1.0f) << i;
}

TEST_F(Feeding, ChangesBeyondTheRoomAreRefused) {
    ASSERT_TRUE(feeder->Run(8));
    // One per pin (four) and four more.
    for (std::int32_t k = 0; k < 8; ++k) {
        EXPECT_TRUE(feeder->Hold(kAux, static_cast<float>(k), 0, 2000 + k)) << k;
    }
    EXPECT_FALSE(feeder->Hold(kAux, 9.0f, 0, 2100));
    // List changes carry their value in the event and need no room.
    EXPECT_TRUE(feeder->Hold(kMode, 0.0f, 1, 2100));
}

TEST_F(Feeding, StreamingAndBackToHeld) {
    ASSERT_TRUE(feeder->Run(8));
    module->calls.clear();
    feeder->Stream(kAux, 1010);
    feeder->Stream(kAux, 1012);  // already streaming: no second event
    float* aux = feeder->Buffer(kAux);
    for (std::int32_t i = 0; i < 8; ++i) aux[i] = 3.0f;
    ASSERT_TRUE(feeder->Run(8));
    EXPECT_EQ(aux[7], 3.0f) << "a streaming pin's buffer is the caller's";
    EXPECT_EQ(Events(), (std::vector<std::string>{"3 2 0 @1010"}));
    module->calls.clear();
    feeder->Hold(kAux, 0.125f, 0, 1016);
    ASSERT_TRUE(feeder->Run(8));
    EXPECT_EQ(aux[0], 0.125f);
    EXPECT_EQ(Events(), (std::vector<std::string>{"3 1 0 @1016"}));
}

TEST_F(Feeding, OutputsHoldTheirLastSampleWhileTheModuleSleeps) {
    feeder->Stream(kIn, 0);
    feeder->driver().AddEvent(
        HostEvent{1010, EVENT_HOST_MESSAGE, FakeModule2::kSleepMessage, 0, 0});
    FillIn(16, 1.0f);
    ASSERT_TRUE(feeder->Run(16));
    ASSERT_TRUE(feeder->driver().Sleeping());
    FillIn(16, 100.0f);
    module->calls.clear();
    EXPECT_FALSE(feeder->Run(16));
    EXPECT_TRUE(module->calls.empty());
    for (std::int32_t i = 0; i < 16; ++i) ASSERT_EQ(feeder->Buffer(kOut)[i], 16.0f) << i;
    // A change wakes it.
    feeder->Hold(kMode, 0.0f, 1, 1040);
    EXPECT_TRUE(feeder->Run(16));
}

// Out is described with a variable the host writes; In asks for its address
// at open and keeps it, so only Out can take the caller's buffer.
TEST_F(Feeding, APinWithAVariableTakesTheCallersBuffer) {
    EXPECT_FALSE(feeder->Bindable(kIn));
    EXPECT_TRUE(feeder->Bindable(kOut));
    feeder->Stream(kIn, 0);
    std::vector<float> mine(16, -7.0f);
    feeder->Bind(kOut, mine.data());
    EXPECT_EQ(feeder->Buffer(kOut), mine.data());
    FillIn(16, 1.0f);
    ASSERT_TRUE(feeder->Run(16));
    for (std::int32_t i = 0; i < 16; ++i) ASSERT_EQ(mine[static_cast<std::size_t>(i)], 1.0f + i);
    feeder->Bind(kIn, mine.data());  // refused: the module keeps its own
    EXPECT_NE(feeder->Buffer(kIn), mine.data());
    feeder->Bind(kOut, nullptr);
    FillIn(16, 100.0f);
    ASSERT_TRUE(feeder->Run(16));
    EXPECT_EQ(feeder->Buffer(kOut)[0], 100.0f);
    EXPECT_EQ(mine[0], 1.0f) << "no longer written";
}

TEST_F(Feeding, RunsOutsideTheBuffersAreRefused) {
    EXPECT_FALSE(feeder->Run(0));
    EXPECT_FALSE(feeder->Run(65));
    EXPECT_TRUE(module->calls.empty());
    EXPECT_EQ(feeder->Clock(), 1000u);
}

}  // namespace
}  // namespace host_test
