// Automation set once per block against the same automation set at every
// sample, through the control form: a 1 kHz sine through a 2-stage low-pass
// while Center Freq or Bandwidth sweeps, and the energy the sweep leaves
// beside the sine (tools/lv2sweep). Also how long a change glides.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "lv2/Glide.h"
#include "tests/lv2/wrapper/Lv2Host.h"
#include "tools/lv2sweep/SweepMeasure.h"

namespace lv2_test {
namespace {

// Tavrel's ports.
constexpr std::uint32_t kInput = 0, kCentre = 1, kBandwidth = 2, kType = 3, kOutput = 9,
                        kStages = 11, kEnabled = 12, kPortCount = 13;

struct SweepCase {
    const char* name;
    std::uint32_t control;
    float from, to;
    std::uint32_t heldPort;  // the other of the two, held
    float held;
};
const SweepCase kSweeps[] = {
    {"Center Freq 300 to 4000 Hz at 1 octave", kCentre, 300.0f, 4000.0f, kBandwidth, 1.0f},
    {"Bandwidth 0.3 to 3 octaves at 1 kHz", kBandwidth, 0.3f, 3.0f, kCentre, 1000.0f},
};

TEST(Zipper, BlockByBlockAutomationIsWithinADecibelOfPerSample) {
    const LV2_Descriptor* descriptor = DescriptorEntry(kTavrel)(0);  // the control form
    ASSERT_NE(descriptor, nullptr);
    for (const SweepCase& c : kSweeps) {
        SCOPED_TRACE(c.name);
        lv2sweep::Sweep sweep;
        sweep.portCount = kPortCount;
        sweep.input = kInput;
        sweep.output = kOutput;
        sweep.control = c.control;
        sweep.from = c.from;
        sweep.to = c.to;
        sweep.settings = {{kType, 0.0f}, {kStages, 2.0f}, {kEnabled, 1.0f}, {c.heldPort, c.held}};
        const std::optional<double> perSample = lv2sweep::EnergyBeside(*descriptor, sweep, 1);
        ASSERT_TRUE(perSample.has_value());
        ASSERT_GT(*perSample, 0.0);
        std::printf("%s: beside the sine, against per-sample automation:", c.name);
        for (const std::uint32_t block : {16u, 64u, 256u, 1024u, 4096u}) {
            const std::optional<double> energy = lv2sweep::EnergyBeside(*descriptor, sweep, block);
            ASSERT_TRUE(energy.has_value());
            const double db = lv2sweep::Decibels(*energy, *perSample);
            std::printf(" %u: %+.1f dB", block, db);
            EXPECT_NEAR(db, 0.0, 1.0) << "blocks of " << block;
        }
        std::printf("\n");
    }
}

// A change that follows the control's previous one closely glides over the
// time between them; after a rest, 20 ms, so a knob answers at once.
TEST(Zipper, AChangeGlidesOverTheTimeSinceThePreviousOneOrTwentyMilliseconds) {
    struct Case {
        double rate;
        std::uint32_t since;
        std::int32_t frames;
    };
    const Case cases[] = {
        {44100.0, 1, 1},        {44100.0, 16, 16},        {44100.0, 4096, 4096},
        {44100.0, 4410, 4410},  {44100.0, 4411, 882},     {44100.0, 441000, 882},
        {192000.0, 4096, 4096}, {192000.0, 19200, 19200}, {192000.0, 19201, 3840},
        {8000.0, 4096, 4096},   {8000.0, 4097, 160},      {48000.0, 0xFFFFFFFFu, 960},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lv2::GlideFrames(c.since, c.rate), c.frames) << c.since << " at " << c.rate;
    }
}

}  // namespace
}  // namespace lv2_test
