// The bundles' libraries through the standard's C interface, as a host
// drives them: their descriptors, the sample rates they accept, and runs
// that match the module plug-in under the host emulator sample for sample.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "host/HostLimits.h"
#include "lv2/PluginUri.h"
#include "tests/lv2/wrapper/Lv2Host.h"

namespace lv2_test {
namespace {

using lv2::Form;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr double kRate = 44100.0;

// Runs within the wrapper's block of 1024, at its edge, and longer ones it
// cuts into pieces.
std::vector<std::uint32_t> RunSizes() {
    return {1, 7, 64, 1024, 3000, 1, 1025, 7, 64, 5000, 2048, 1023, 64};
}

class WrapperTest : public testing::TestWithParam<std::tuple<Module, Form>> {
protected:
    const Module& module() const { return std::get<0>(GetParam()); }
    Form form() const { return std::get<1>(GetParam()); }
    std::vector<lv2::Port> ports() const { return Ports(module(), form()); }
    Feed Random(const std::vector<std::uint32_t>& sizes, std::uint32_t seed) const {
        return RandomFeed(ports(), sizes, seed);
    }
    // `feed` through a freshly activated instance.
    Outputs Run(const Feed& feed, double rate = kRate) const {
        Lv2Instance instance(module(), form(), rate);
        if (!instance.made()) {
            ADD_FAILURE() << "no instance at " << rate << " Hz";
            return {};
        }
        instance.Activate();
        return RunPlugin(instance, feed);
    }
    Outputs Emulated(const Feed& feed, double rate = kRate) const {
        return Emulate(module(), form(), rate, feed);
    }
};

TEST(Lv2Descriptors, NameEachFormFromTheModulesOwnDescription) {
    for (const Module& module : kModules) {
        SCOPED_TRACE(module.name);
        const LV2_Descriptor_Function entry = DescriptorEntry(module);
        for (Form form : {Form::Control, Form::Cv, Form::Stereo}) {
            const LV2_Descriptor* descriptor = entry(static_cast<std::uint32_t>(form));
            ASSERT_NE(descriptor, nullptr) << FormName(form);
            EXPECT_EQ(std::string(descriptor->URI), lv2::PluginUri(Description(module), form));
            EXPECT_NE(descriptor->instantiate, nullptr);
            EXPECT_NE(descriptor->connect_port, nullptr);
            EXPECT_NE(descriptor->run, nullptr);
            EXPECT_NE(descriptor->cleanup, nullptr);
        }
        EXPECT_NE(std::string(entry(0)->URI), std::string(entry(1)->URI));
        EXPECT_EQ(entry(3), nullptr);
        EXPECT_EQ(entry(std::numeric_limits<std::uint32_t>::max()), nullptr);
    }
}

TEST_P(WrapperTest, RefusesRatesTheModuleIsNotMadeFor) {
    for (double rate : {0.0, -44100.0, static_cast<double>(kNaN), static_cast<double>(kInf),
                        -static_cast<double>(kInf), 1.0, 12345.0, 1e9, 50000.0, 44100.5}) {
        EXPECT_FALSE(Lv2Instance(module(), form(), rate).made()) << rate;
    }
}

// The rate reaches the module: the filter's response depends on it.
TEST_P(WrapperTest, RunsAtEveryHostRateAsTheEmulatorDoes) {
    for (double rate : host::kHostSampleRates) {
        const Feed feed = Random({64, 1500}, static_cast<std::uint32_t>(rate));
        EXPECT_TRUE(SameOutputs(Run(feed, rate), Emulated(feed, rate))) << rate << " Hz";
    }
}

TEST_P(WrapperTest, MatchesTheEmulatorSampleForSample) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        const Feed feed = Random(RunSizes(), seed);
        const Outputs outputs = Run(feed);
        EXPECT_TRUE(SameOutputs(outputs, Emulated(feed))) << "seed " << seed;
        EXPECT_TRUE(CarriesSignal(outputs)) << "seed " << seed;
    }
}

// Hosts may hand other buffers each run, or one buffer for the input and the
// output: the module then works on them where they are.
TEST_P(WrapperTest, FollowsBuffersThatMoveOrAreSharedBetweenRuns) {
    for (std::uint32_t seed : {4u, 5u}) {
        Feed feed = Random(RunSizes(), seed);
        if (seed == 5) {
            // Controls that stay put, so that no glide is under way.
            for (RunFeed& run : feed.runs)
                run = {run.frames, feed.runs[0].values, feed.runs[0].choices};
        }
        Lv2Instance instance(module(), form(), kRate);
        ASSERT_TRUE(instance.made());
        instance.Activate();
        EXPECT_TRUE(SameOutputs(RunPlugin(instance, feed, Buffers::Moving), Emulated(feed)))
            << "seed " << seed;
    }
}

TEST_P(WrapperTest, ActivateAfterRunningStartsAfresh) {
    const Feed before = Random({3000, 7, 64}, 11);
    const Feed after = Random({1024, 64, 2000}, 12);
    Lv2Instance used(module(), form(), kRate);
    ASSERT_TRUE(used.made());
    used.Activate();
    RunPlugin(used, before);
    used.Deactivate();
    used.Activate();
    EXPECT_TRUE(SameOutputs(RunPlugin(used, after), Run(after)));
}

// A run of no samples neither produces nor sends anything: a control value
// set for it counts at the next run only if it still differs then.
TEST_P(WrapperTest, RunsOfNoSamplesChangeNothing) {
    for (std::uint32_t seed : {21u, 22u}) {
        const Feed feed = Random({0, 0, 64, 0, 7, 0, 0, 1024, 0, 3000, 0}, seed);
        EXPECT_TRUE(SameOutputs(Run(feed), Emulated(feed))) << "seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Plugins, WrapperTest,
                         testing::Combine(testing::ValuesIn(kModules), testing::ValuesIn(kForms)),
                         [](const testing::TestParamInfo<WrapperTest::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    FormName(std::get<1>(info.param));
                         });

class UnconnectedCvTest : public testing::TestWithParam<Module> {};

TEST_P(UnconnectedCvTest, PortsLeftUnconnectedHoldTheirDefaults) {
    const std::vector<lv2::Port> ports = Ports(GetParam(), Form::Cv);
    Feed feed = RandomFeed(ports, RunSizes(), 31);
    std::int32_t unconnected = 0;
    for (const lv2::Port& port : ports) {
        if (port.kind != lv2::PortKind::Cv) continue;
        feed.streams[static_cast<std::size_t>(port.pin)].clear();
        ++unconnected;
    }
    ASSERT_GT(unconnected, 0);
    Lv2Instance instance(GetParam(), Form::Cv, kRate);
    ASSERT_TRUE(instance.made());
    instance.Activate();
    EXPECT_TRUE(SameOutputs(RunPlugin(instance, feed), Emulate(GetParam(), Form::Cv, kRate, feed)));
}

INSTANTIATE_TEST_SUITE_P(Plugins, UnconnectedCvTest, testing::ValuesIn(kModules),
                         [](const testing::TestParamInfo<Module>& info) {
                             return std::string(info.param.name);
                         });

// A list port's value that no choice holds goes to the nearest choice (the
// first of two as near), a NaN to the first choice.
struct ListCase {
    std::int32_t pin;
    float sent;
    std::int32_t chosen;
};
constexpr std::int32_t kFilterType = 3, kInputMode = 10, kFilterStages = 11;  // Tavrel's
const ListCase kListCases[] = {
    {kFilterStages, 4.4f, 4},  {kFilterStages, 4.5f, 4}, {kFilterStages, 4.6f, 5},
    {kFilterStages, -3.0f, 2}, {kFilterStages, 1e9f, 8}, {kFilterStages, kInf, 8},
    {kFilterStages, -kInf, 2}, {kFilterStages, kNaN, 2}, {kFilterStages, 7.0f, 7},
    {kFilterStages, 1e30f, 8}, {kFilterType, 2.5f, 2},   {kFilterType, 2.7f, 3},
    {kFilterType, -0.0f, 0},   {kFilterType, 99.0f, 4},  {kFilterType, kInf, 4},
    {kFilterType, 3e38f, 4},   {kFilterType, kNaN, 0},   {kInputMode, 0.5f, 0},
    {kInputMode, 0.6f, 1},     {kInputMode, kInf, 1},    {kInputMode, -kInf, 0},
    {kInputMode, kNaN, 0},
};

TEST(Lv2ListPorts, TakeTheNearestChoice) {
    for (Form form : kForms) {
        const std::vector<lv2::Port> ports = Ports(kTavrel, form);
        for (const ListCase& c : kListCases) {
            SCOPED_TRACE(FormName(form) + " pin " + std::to_string(c.pin) + " sent " +
                         std::to_string(c.sent));
            const auto k = static_cast<std::size_t>(c.pin);
            // The control form holds Input Mode at Hz/Octave (below).
            if (ports[k].kind == lv2::PortKind::Fixed) continue;
            ASSERT_EQ(ports[k].kind, lv2::PortKind::Choice);
            // Another choice first, then the value for two runs (the second no change).
            Feed feed = RandomFeed(ports, {300, 1500, 300}, 41);
            const std::int32_t other = c.chosen == ports[k].choices[0].value
                                           ? ports[k].choices[1].value
                                           : ports[k].choices[0].value;
            feed.runs[0].values[k] = static_cast<float>(other);
            feed.runs[0].choices[k] = other;
            for (std::size_t r : {1, 2}) {
                feed.runs[r].values[k] = c.sent;
                feed.runs[r].choices[k] = c.chosen;
            }
            // A designed filter throughout, which every list pin shapes.
            if (c.pin != kFilterType) {
                for (RunFeed& run : feed.runs) {
                    run.values[kFilterType] = 0.0f;
                    run.choices[kFilterType] = 0;
                }
            }
            Lv2Instance instance(kTavrel, form, kRate);
            ASSERT_TRUE(instance.made());
            instance.Activate();
            const Outputs outputs = RunPlugin(instance, feed);
            EXPECT_TRUE(SameOutputs(outputs, Emulate(kTavrel, form, kRate, feed)));
            // The output tells this choice from the other one.
            for (std::size_t r : {1, 2}) feed.runs[r].choices[k] = other;
            EXPECT_FALSE(SameOutputs(outputs, Emulate(kTavrel, form, kRate, feed)));
        }
    }
}

}  // namespace
}  // namespace lv2_test
