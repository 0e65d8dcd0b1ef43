// The stereo form against the control form twice: each channel, fed alone to
// a control form under the same control values, gives the same samples bit
// for bit, with controls that glide and step, runs of every length, and a
// NaN on one channel (that channel recovers alone, through the worker).
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/lv2/wrapper/Lv2Host.h"

namespace lv2_test {
namespace {

using lv2::Form;
using lv2::PortKind;

constexpr double kRate = 48000.0;

struct StereoCase {
    const char* name;
    std::vector<std::uint32_t> sizes;
    std::uint32_t seed;
    Worker worker;
    bool nanOnRight;  // a NaN in the right input's third run
};

const StereoCase kCases[] = {
    {"short runs", {1, 7, 64, 16, 16, 16, 256, 3, 64}, 1, Worker::None, false},
    {"long runs", {1024, 3000, 1025, 5000, 2048, 1023}, 2, Worker::None, false},
    {"a NaN on the right, offline", {256, 256, 256, 256, 256}, 3, Worker::None, true},
    {"a NaN on the right, with a worker", {512, 64, 700, 64, 512, 64}, 4, Worker::Immediate, true},
};

// The port of `kind` in `ports` (the first, or the one repeating `mirrors`).
std::size_t PortOf(const std::vector<lv2::Port>& ports, PortKind kind, std::int32_t mirrors = -1) {
    for (const lv2::Port& port : ports) {
        if (port.kind == kind && port.mirrors == mirrors) return static_cast<std::size_t>(port.pin);
    }
    ADD_FAILURE() << "no such port";
    return 0;
}

class StereoTest : public testing::TestWithParam<Module> {};

TEST_P(StereoTest, EachChannelIsTheControlFormFedItAlone) {
    const Module& module = GetParam();
    const std::vector<lv2::Port> mono = Ports(module, Form::Control);
    const std::vector<lv2::Port> stereo = Ports(module, Form::Stereo);
    const std::size_t in = PortOf(mono, PortKind::AudioIn);
    const std::size_t out = PortOf(mono, PortKind::AudioOut);
    const std::size_t inRight = PortOf(stereo, PortKind::AudioIn, static_cast<std::int32_t>(in));
    const std::size_t outRight = PortOf(stereo, PortKind::AudioOut, static_cast<std::int32_t>(out));
    for (const StereoCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The same controls; another signal on the right.
        const Feed left = RandomFeed(mono, c.sizes, c.seed);
        Feed right = left;
        right.streams[in] = RandomFeed(mono, c.sizes, c.seed + 100).streams[in];
        if (c.nanOnRight) {
            right.streams[in][c.sizes[0] + c.sizes[1] + 5] =
                std::numeric_limits<float>::quiet_NaN();
        }
        Feed both = left;
        both.streams.resize(stereo.size());
        both.streams[inRight] = right.streams[in];
        for (RunFeed& run : both.runs) {
            run.values.resize(stereo.size(), 1.0f);
            run.choices.resize(stereo.size(), 1);
        }

        Lv2Instance pair(module, Form::Stereo, kRate, c.worker);
        ASSERT_TRUE(pair.made());
        pair.Activate();
        const Outputs played = RunPlugin(pair, both);
        Outputs alone[2];
        const Feed* feeds[2] = {&left, &right};
        for (int channel = 0; channel < 2; ++channel) {
            Lv2Instance instance(module, Form::Control, kRate);
            ASSERT_TRUE(instance.made());
            instance.Activate();
            alone[channel] = RunPlugin(instance, *feeds[channel]);
        }
        EXPECT_TRUE(SameOutputs({played[out]}, {alone[0][out]})) << "left";
        EXPECT_TRUE(SameOutputs({played[outRight]}, {alone[1][out]})) << "right";
        EXPECT_TRUE(CarriesSignal({played[out]}));
        EXPECT_TRUE(CarriesSignal({played[outRight]}));
        // The filter carries the NaN into its output, and the right channel's
        // module is replaced through the worker; the gate drops it.
        if (c.worker != Worker::None && module.name == kTavrel.name) {
            EXPECT_GT(pair.errands(), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, StereoTest, testing::ValuesIn(kModules),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lv2_test
