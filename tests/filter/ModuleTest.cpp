// Module state the pins do not show: its fields after open, the designs the
// routines make from the pins, change detection, the volts-mode mappings,
// the control words and the stage clamp. Driven through the host emulator.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "Bracketed.h"
#include "ModuleProbe.h"
#include "Reference.h"
#include "filter/FpuControl.h"
#include "filter/Tables.h"

namespace filter_test {
namespace {

using namespace filter;
using se_sdk::PIN_STATUS_STREAMING;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr std::int32_t kInput = 0, kCenter = 1, kBandwidth = 2, kType = 3, kA0 = 4, kOutput = 9,
                       kMode = 10, kStages = 11;

std::unique_ptr<host::Instance> Started(float sampleRate = 44100.0f, std::int32_t blockSize = 64) {
    host::InstanceOptions options;
    options.sampleRate = sampleRate;
    options.blockSize = blockSize;
    std::unique_ptr<host::Instance> instance = ProbePlugin().CreateInstance(options);
    instance->Start();
    return instance;
}

// Streaming input, given Center Freq and Bandwidth samples.
std::unique_ptr<host::Instance> Active(std::int32_t type, std::int32_t mode, float center,
                                       float bandwidth, float sampleRate = 44100.0f) {
    std::unique_ptr<host::Instance> instance = Started(sampleRate);
    instance->SetListValue(kType, type);
    instance->SetListValue(kMode, mode);
    instance->PinChange(kInput, PIN_STATUS_STREAMING);
    instance->SetInputConstant(kCenter, center);
    instance->SetInputConstant(kBandwidth, bandwidth);
    instance->SetInputSignal(kInput, [](std::uint32_t t) { return std::sin(0.05f * t) * 0.5f; });
    return instance;
}

TEST(Module, ConstructedWithItsDefaults) {
    ModuleProbe module(nullptr);
    EXPECT_EQ(module.m_filterType, 0);
    EXPECT_EQ(module.m_prevFilterType, 0);
    EXPECT_EQ(module.m_inputMode, 0);
    EXPECT_EQ(module.m_stages, 2);
    EXPECT_EQ(module.m_prevCenter, 0.0f);
    EXPECT_EQ(module.m_prevBandwidth, 0.0f);
    for (int s = 0; s < kMaxStages; ++s) {
        EXPECT_EQ(module.m_x1[s] + module.m_x2[s] + module.m_y1[s] + module.m_y2[s], 0.0f);
    }
}

TEST(Module, OpenSetsRateValuesAndTheInitialDesign) {
    std::unique_ptr<host::Instance> instance = Started(44100.0f);
    const ModuleProbe& m = ProbeOf(*instance);
    EXPECT_EQ(m.m_sampleRate, 44100.0f);
    EXPECT_EQ(m.m_nyquist, 22050.0f);
    EXPECT_FLOAT_EQ(m.m_freqScale, 1.4247586e-4f);
    EXPECT_TRUE(m.Runs(&Module::ProcessHzOctave));
    // Low-pass, 1000 Hz, 3 octaves.
    EXPECT_NEAR(m.m_a0, 0.0043100, 5e-8);
    EXPECT_NEAR(m.m_a1, 0.0086201, 5e-8);
    EXPECT_NEAR(m.m_b1, -1.6824, 5e-5);
    EXPECT_NEAR(m.m_b2, 0.69963, 5e-6);
    EXPECT_EQ(m.m_prevCenter, 0.0f);
    EXPECT_EQ(m.m_prevFilterType, 0);
}

// Open designs like the routines do, so the pins' defaults (1000 and 3
// volts, samples 100 and 0.3) give exactly the section open made, even when
// the opening thread rounds otherwise.
TEST(Module, OpenDesignEqualsTheDefaultPinsDesign) {
    std::fesetround(FE_UPWARD);
    std::unique_ptr<host::Instance> instance = Started();
    std::fesetround(FE_TONEAREST);
    ModuleProbe& m = ProbeOf(*instance);
    const Section atOpen = m.Coefficients();
    instance->PinChange(kInput, PIN_STATUS_STREAMING);
    instance->SetInputConstant(kCenter, 100.0f);
    instance->SetInputConstant(kBandwidth, 0.3f);
    instance->Process(8);
    EXPECT_EQ(m.m_prevBandwidth, 0.3f) << "redesigned";
    ExpectSameSection(m.Coefficients(), atOpen, "defaults");
    // That open saved the upward mode, which every bracket since has loaded:
    // back to nearest, and record the usual words for the tests that follow.
    std::fesetround(FE_TONEAREST);
    CaptureControlWords();
}

// A rate that is not finite or not above 2 Hz is replaced by 44100; any
// other is designed for as given, and the filter keeps producing finite
// output inside its buffers whatever the pins say.
TEST(Module, SampleRatesAreUsedAsGivenUnlessUnusable) {
    struct Row {
        float given, used;
    };
    const Row rows[] = {{0.0f, 44100.0f},  {-1.0f, 44100.0f}, {1.5f, 44100.0f},
                        {2.0f, 44100.0f},  {kNaN, 44100.0f},  {kInf, 44100.0f},
                        {-kInf, 44100.0f}, {2.5f, 2.5f},      {3.0f, 3.0f},
                        {96000.0f, 96000.0f}, {1e9f, 1e9f},   {3e38f, 3e38f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.given);
        for (std::int32_t mode : {0, 1}) {
            std::unique_ptr<host::Instance> instance = Active(kBandPass, mode, 0.0f, 0.3f, row.given);
            const ModuleProbe& m = ProbeOf(*instance);
            EXPECT_EQ(m.m_sampleRate, row.used);
            EXPECT_EQ(m.m_nyquist, 0.5f * row.used);
            EXPECT_EQ(m.m_freqScale, twoPi / row.used);
            for (float center : {-kInf, -1e30f, -1.0f, 0.0f, 0.5f, 1.2f, 2000.0f, 1e30f, kInf, kNaN}) {
                instance->SetInputConstant(kCenter, center);
                instance->Process(16);
                for (float v : {m.m_a0, m.m_a1, m.m_a2, m.m_b1, m.m_b2}) {
                    ASSERT_TRUE(std::isfinite(v)) << "center " << center << " mode " << mode;
                }
            }
            EXPECT_TRUE(instance->GuardsIntact());
        }
    }
    PublishTables(22050.0f);
}

// Hz/Octave: the pins times ten are hertz and octaves; only the first
// samples of a piece count, and only a change of them or of the type
// redesigns.
TEST(Module, HzModeDesignsFromTheFirstSamplesOfAPiece) {
    for (std::int32_t type = kLowPass; type <= kNotch; ++type) {
        SCOPED_TRACE(type);
        std::unique_ptr<host::Instance> instance = Active(type, 0, 123.4f, 0.25f);
        ModuleProbe& m = ProbeOf(*instance);
        instance->Process(64);
        ExpectSameSection(m.Coefficients(), BracketedDesign(type, 1234.0f, 2.5f), "first piece");

        const Section sentinel{9, 9, 9, 9, 9};
        m.SetCoefficients(sentinel);
        instance->Process(64);
        ExpectSameSection(m.Coefficients(), sentinel, "unchanged pins: no redesign");

        // A ramp moves the design once per piece, from the piece's first sample.
        instance->SetInputSignal(kCenter, [](std::uint32_t t) { return 50.0f + 0.25f * t; });
        for (int piece = 0; piece < 3; ++piece) {
            const float first = 50.0f + 0.25f * instance->Clock();
            instance->Process(64);
            ExpectSameSection(m.Coefficients(), BracketedDesign(type, first * 10.0f, 2.5f), "ramp");
        }
    }
}

// Open leaves 0.0, 0.0 and LP remembered: pins reading exactly that keep
// the section open designed.
TEST(Module, ZeroPinsKeepTheOpenDesign) {
    std::unique_ptr<host::Instance> instance = Started();
    ModuleProbe& m = ProbeOf(*instance);
    const Section atOpen = m.Coefficients();
    instance->PinChange(kInput, PIN_STATUS_STREAMING);
    instance->Process(8);  // Center Freq and Bandwidth buffers hold 0.0
    ExpectSameSection(m.Coefficients(), atOpen, "no redesign");
    instance->SetInputConstant(kCenter, -0.0f);  // compares equal to 0.0
    instance->Process(8);
    ExpectSameSection(m.Coefficients(), atOpen, "-0.0 equals 0.0");
}

TEST(Module, TypeModeAndStageChangesForceTheNextDesign) {
    std::unique_ptr<host::Instance> instance = Active(kLowPass, 0, 100.0f, 0.25f);
    ModuleProbe& m = ProbeOf(*instance);
    instance->Process(64);
    const Section sentinel{9, 9, 9, 9, 9};

    m.SetCoefficients(sentinel);
    instance->SetListValue(kType, kHighPass);  // Hz mode: the type comparison redesigns
    instance->Process(64);
    EXPECT_EQ(m.m_prevCenter, 100.0f) << "kept in Hz mode";
    ExpectSameSection(m.Coefficients(), BracketedDesign(kHighPass, 1000.0f, 2.5f), "type change");

    m.SetCoefficients(sentinel);
    instance->SetListValue(kStages, 5);  // forgets, then redesigns the same section
    instance->Process(64);
    ExpectSameSection(m.Coefficients(), BracketedDesign(kHighPass, 1000.0f, 2.5f), "stage change");
    EXPECT_EQ(m.m_stages, 5);

    instance->SetListValue(kMode, 1);
    instance->Process(1);
    EXPECT_TRUE(m.Runs(&Module::ProcessVolts));
    m.SetCoefficients(sentinel);
    instance->SetListValue(kType, kBandPass);  // volts mode: forgets
    instance->Process(1);
    EXPECT_NE(m.m_a0, 9.0f);
}

// Volts mode: Center Freq at one volt per octave through pitchTable,
// Bandwidth 0 V -> 20 octaves down to 10 V -> 0 octaves.
TEST(Module, VoltsModeMappings) {
    PublishTables(22050.0f);
    const float t10998 = pitchTable(10998);  // at 44100 Hz: the cap
    struct Row {
        float rate;
        float centerVolts, bandwidthVolts;
        float frequency, octaves;  // designed with
    };
    std::vector<Row> rows = {
        {44100.0f, 0.0f, 3.0f, 13.75f, 3.5f},
        {44100.0f, 5.0f, 1.0f, 440.0f, 9.0f},
        {44100.0f, 10.0f, 0.0f, 14080.0f, 20.0f},
        {44100.0f, 5.0f, 10.0f, 440.0f, 0.0f},
        {44100.0f, 5.0f, -1.0f, 440.0f, 20.0f},
        {44100.0f, 5.0f, -5.0f, 440.0f, 20.0f},
        {22050.0f, 10.0f, 3.0f, 10914.75f, 3.5f},  // capped at 0.99 of Nyquist
        {44100.0f, 20.0f, 3.0f, t10998, 3.5f},
        {44100.0f, -10.0f, 3.0f, 0.013427734f, 3.5f},
        {44100.0f, -30.0f, 3.0f, 0.013427734f, 3.5f},
        {44100.0f, kInf, 3.0f, t10998, 3.5f},
        {44100.0f, -kInf, 3.0f, 0.013427734f, 3.5f},
        {44100.0f, kNaN, 3.0f, 1e-6f, 3.5f},
        {44100.0f, 1e30f, 3.0f, t10998, 3.5f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.centerVolts) + " V, " + std::to_string(row.bandwidthVolts) +
                     " V at " + std::to_string(row.rate));
        std::unique_ptr<host::Instance> instance =
            Active(kBandPass, 1, row.centerVolts / 10, row.bandwidthVolts / 10, row.rate);
        instance->Process(8);
        ExpectSameSection(ProbeOf(*instance).Coefficients(),
                          BracketedDesign(kBandPass, row.frequency, row.octaves, row.rate), "design");
    }
}

// Beyond the last whole position the fraction of the unclamped position is
// kept; at 192000 Hz the top entries are uncapped, so it shows.
TEST(Module, VoltsModeBeyondTheTableEnds) {
    std::unique_ptr<host::Instance> top = Active(kLowPass, 1, 1.2f, 0.3f, 192000.0f);
    top->Process(8);
    const float e10998 = pitchTable(10998), e10999 = pitchTable(10999), e0 = pitchTable(0),
                e1 = pitchTable(1);
    EXPECT_NEAR(e10998, 440 * std::exp2(5998 * 0.002 - 5), 0.01);
    ExpectSameSection(ProbeOf(*top).Coefficients(),
                      BracketedDesign(kLowPass, e10998, 3.5f, 192000.0f), "+12 V: entry 10998");

    struct Row {
        float center;    // pin sample
        float position;  // C * 5000 + 5000
        float expected;
    };
    const Row rows[] = {
        {1.20005f, 11000.25f, Interpolate(e10998, e10999, 0.25f)},
        {1.40007f, 12000.35f, 0},  // filled below
        {-1.00005f, -0.25f, Interpolate(e0, e1, -0.25f)},
        {-1.50015f, -2500.75f, Interpolate(e0, e1, -0.75f)},
    };
    for (Row row : rows) {
        const float position = static_cast<float>(row.center * 5000.0 + 5000.0);
        const TablePosition split = SplitPosition(position);
        if (row.expected == 0) row.expected = Interpolate(e10998, e10999, split.fraction);
        ASSERT_NEAR(position, row.position, 0.01f);
        std::unique_ptr<host::Instance> instance = Active(kLowPass, 1, row.center, 0.3f, 192000.0f);
        instance->Process(8);
        ExpectSameSection(ProbeOf(*instance).Coefficients(),
                          BracketedDesign(kLowPass, row.expected, 3.5f, 192000.0f),
                          "center " + std::to_string(row.center));
    }
    PublishTables(22050.0f);
}

// The pitch cap is the last opener's, for every instance: a 10 V design
// of an instance at 44100 Hz is capped once another opens at 22050 Hz.
TEST(Module, TheLastOpenCapsEveryInstance) {
    std::unique_ptr<host::Instance> a = Active(kLowPass, 1, 1.0f, 0.3f, 44100.0f);
    a->Process(8);
    ExpectSameSection(ProbeOf(*a).Coefficients(), BracketedDesign(kLowPass, 14080.0f, 3.5f),
                      "uncapped");
    std::unique_ptr<host::Instance> b = Started(22050.0f);
    a->SetListValue(kStages, 3);  // forgets, so the next piece redesigns
    a->Process(8);
    ExpectSameSection(ProbeOf(*a).Coefficients(), BracketedDesign(kLowPass, 10914.75f, 3.5f),
                      "capped by the later open");
    b.reset();
    std::unique_ptr<host::Instance> c = Started(44100.0f);
    EXPECT_EQ(pitchTable(10000), 14080.0f);
}

// Open masks every exception and records the words; a redesign leaves the
// processing thread with the words saved at open, not with its own.
// The MXCSR's control bits, without the sticky status flags.
std::uint32_t SseControlBits() { return CurrentSseControl() & ~kSseStatusFlags; }

TEST(Module, ControlWordsAroundARedesign) {
    std::unique_ptr<host::Instance> instance = Active(kLowPass, 0, 100.0f, 0.3f);
    const std::uint32_t saved = savedSseControl.load();
    EXPECT_EQ(saved & kSseExceptionMasks, kSseExceptionMasks);
    EXPECT_EQ(saved & kSseStatusFlags, 0u);
    EXPECT_EQ(designSseControl.load(), saved | kSseRoundTowardZero);
    EXPECT_EQ(SseControlBits(), saved) << "open masks on its own thread";
#if defined(__i386__)
    const std::uint16_t fpu = savedFpuControl.load();
    EXPECT_EQ(fpu & kFpuExceptionMasks, kFpuExceptionMasks);
    EXPECT_EQ(designFpuControl.load(), fpu | 0x0C3F);
    EXPECT_EQ(CurrentFpuControl(), fpu);
#else
    EXPECT_EQ(savedFpuControl.load(), 0);
#endif

    std::fesetround(FE_UPWARD);
    instance->Process(16);  // redesigns
    EXPECT_EQ(SseControlBits(), saved) << "the bracket ends on the saved word";
#if defined(__i386__)
    EXPECT_EQ(CurrentFpuControl(), savedFpuControl.load());
#endif
    std::fesetround(FE_UPWARD);
    instance->Process(16);  // no redesign: the thread's word stays
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    std::fesetround(FE_TONEAREST);
}

// The redesign rounds toward zero: the routine's section is the bracketed
// one, and for this case differs from a design rounded to nearest.
TEST(Module, RedesignRoundsTowardZero) {
    std::unique_ptr<host::Instance> instance = Active(kLowPass, 0, 100.0f, 0.3f);
    instance->Process(8);
    const Section bracketed = BracketedDesign(kLowPass, 1000.0f, 3.0f);
    Section nearest;
    DesignSection(kLowPass, 1000.0f, 3.0f, 22050.0f, twoPi / 44100.0f, nearest);
    ExpectSameSection(ProbeOf(*instance).Coefficients(), bracketed, "bracketed");
    EXPECT_NE(std::memcmp(&bracketed, &nearest, sizeof nearest), 0);
}

// Filter Stages values the list never offers are held at 2..8 on arrival.
TEST(Module, StageCountsAreHeldInsideTwoToEight) {
    std::unique_ptr<host::Instance> instance = Active(kLowPass, 0, 100.0f, 0.3f);
    const ModuleProbe& m = ProbeOf(*instance);
    struct Row {
        std::int32_t sent, held;
    };
    const Row rows[] = {{0, 2}, {1, 2}, {2, 2}, {5, 5}, {8, 8}, {9, 8}, {100, 8}, {65535, 8}, {-1, 8}};
    for (const Row& row : rows) {
        instance->SetListValue(kStages, row.sent);
        instance->Process(4);
        EXPECT_EQ(m.m_stages, row.held) << row.sent;
    }
    EXPECT_TRUE(instance->GuardsIntact());
}

// A last-stage subnormal becomes +0.0 in the history as well as at the pin.
TEST(Module, SubnormalLastStageIsFlushedInItsHistory) {
    std::unique_ptr<host::Instance> instance = Started();
    instance->SetListValue(kType, kCustom);
    instance->PinChange(kInput, PIN_STATUS_STREAMING);
    instance->SetInputConstant(kA0, 0.1f);  // a0 = 1: passes the input
    instance->SetInputConstant(kInput, -1e-40f);
    instance->Process(4);
    const ModuleProbe& m = ProbeOf(*instance);
    EXPECT_EQ(Bits(m.m_y1[1]), Bits(0.0f));
    EXPECT_EQ(Bits(m.m_y1[0]), Bits(-1e-40f * (0.1f * 10.0f)));
    for (float v : instance->ReadLast(kOutput)) EXPECT_EQ(Bits(v), Bits(0.0f));
}

}  // namespace
}  // namespace filter_test
