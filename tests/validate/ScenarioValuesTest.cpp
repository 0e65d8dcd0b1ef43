// The validator's random scenarios carry every value of every value pin to
// the module, in both generations: the test modules (tests/modules) show
// each value on an output, the generation-2 one's as the host wrote it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/Plugin.h"
#include "se_sdk/EventCodes.h"
#include "se_sdk/PinCodes.h"
#include "tests/modules/EveryPin.h"
#include "validate/Check.h"
#include "validate/Rig.h"
#include "validate/Scenario.h"

namespace {

using every_pin::kSlots;
using every_pin::kValuePins;

struct Loaded {
    std::unique_ptr<host::Plugin> plugin;
    host::ModuleDescription description;
    std::unique_ptr<validate::CheckContext> context;
};

Loaded Load(const char* path) {
    Loaded loaded;
    host::LoadResult result = host::Plugin::Load(path);
    EXPECT_TRUE(result) << result.message;
    if (!result) return loaded;
    loaded.plugin = std::move(result.plugin);
    EXPECT_TRUE(loaded.plugin->Describe(&loaded.description));
    loaded.context = std::make_unique<validate::CheckContext>(
        *loaded.plugin, loaded.description, 5, 7, "scenario-values");
    return loaded;
}

// What the module holds after a change with value word `word`, by the
// widths the generation-1 frame stores.
float Held(std::int32_t pin, std::int32_t word) {
    switch (pin) {
        case every_pin::kChoice: {
            std::int16_t low;
            const auto bits = static_cast<std::uint16_t>(static_cast<std::uint32_t>(word));
            std::memcpy(&low, &bits, sizeof low);
            return low;
        }
        case every_pin::kEnable:
            return word != 0 ? 1.0f : 0.0f;
        default:
            return static_cast<float>(word);
    }
}

// Walks the generation-2 instance's calls since the last walk: every value
// pin's changes, and Out Values against them sample for sample. Answers the
// value changes seen.
std::int32_t CheckAgainstEvents(validate::Rig& rig, float (&held)[kSlots]) {
    host::Instance& instance = rig.instance();
    const float* values = instance.Buffer(every_pin::kOutValues);
    std::int32_t changes = 0;
    for (const host::ModuleCall& call : instance.Trace()) {
        if (call.kind == host::ModuleCall::Event) {
            const se_sdk::HostEvent& e = call.event;
            if (e.event_type != se_sdk::EVENT_PIN_CHANGE) continue;
            for (std::int32_t slot = 0; slot < kSlots; ++slot) {
                if (kValuePins[slot] != e.extra) continue;
                held[slot] = Held(e.extra, e.value2);
                ++changes;
            }
            continue;
        }
        for (std::int32_t n = 0; n < call.sampleFrames; ++n) {
            const std::uint32_t clock = call.clock + static_cast<std::uint32_t>(n);
            const float expected = held[clock % kSlots];
            const float shown = values[call.bufferOffset + n];
            if (shown != expected) {
                ADD_FAILURE() << "at clock " << clock << ": pin " << kValuePins[clock % kSlots]
                              << " shows " << shown << ", sent " << expected;
                return changes;
            }
        }
    }
    instance.ClearTrace();
    return changes;
}

TEST(ScenarioValues, ReachTheModuleInBothGenerations) {
    Loaded first = Load(EVERY_PIN1_PATH);
    Loaded second = Load(EVERY_PIN2_PATH);
    ASSERT_TRUE(first.context && second.context);
    validate::RigOptions options;
    options.blockSize = 64;
    options.bufferFrames = 64;
    // Alone, the generation-2 module gets events for its own pin too; beside
    // the generation-1 one, whose pins lead, the two must show the same.
    for (const bool together : {false, true}) {
        SCOPED_TRACE(together ? "beside generation 1" : "alone");
        std::unique_ptr<validate::Rig> one = validate::Rig::Create(*first.context, options);
        std::unique_ptr<validate::Rig> two = validate::Rig::Create(*second.context, options);
        ASSERT_TRUE(one && two);
        one->Start();
        two->Start();
        std::vector<validate::Rig*> rigs = {two.get()};
        if (together) rigs = {one.get(), two.get()};
        validate::Random& random = second.context->random();
        float held[kSlots] = {0.0f, 0.0f, 0.0f, 0.0f};
        std::int32_t changes = 0;
        std::string failure;
        for (std::int32_t call = 0; call < 400; ++call) {
            validate::EventOptions events;
            events.inRangeOnly = call % 2 == 0;
            const std::int32_t frames = random.Between(1, options.blockSize);
            validate::SendRandomEvents(random, rigs, two->Clock(), frames, events);
            for (validate::Rig* rig : rigs) ASSERT_TRUE(rig->Process(0, frames, &failure)) << failure;
            changes += CheckAgainstEvents(*two, held);
            if (!together) continue;
            const float* a = one->Output(every_pin::kOutValues);
            const float* b = two->Output(every_pin::kOutValues);
            for (std::int32_t n = 0; n < frames; ++n) {
                const std::uint32_t clock = two->Clock() - static_cast<std::uint32_t>(frames - n);
                if (kValuePins[clock % kSlots] == every_pin::kWide) continue;
                ASSERT_EQ(a[n], b[n]) << "at clock " << clock;
            }
        }
        EXPECT_GT(changes, 100) << "the scenarios sent few value changes";
    }
}

}  // namespace
