// Both gate kernels against the rule, one at a time, over the comparison's
// edge cases, every length and alignment, random bit patterns, overlapping
// buffers and a thread reading subnormals as zero. A kernel this CPU lacks
// is skipped.
#include <emmintrin.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "gate/GateKernel.h"
#include "tests/support/Bits.h"
#include "tests/support/GateEdgeCases.h"
#include "tests/support/RandomSampleBits.h"

namespace gate_test {
namespace {

using gate::GateKernel;
using test_support::Bits;
using test_support::FromBits;
using test_support::GateEdgeCase;
using test_support::RandomSampleBits;

// The rule, position by position, in double so that no mode of the thread
// touches the comparison.
std::uint32_t Rule(float input, float threshold) {
    // The result is the input's own bits when it passes and +0 bits otherwise, so a NaN on either
    // side yields 0.
    return static_cast<double>(input) >= static_cast<double>(threshold) ? Bits(input) : 0u;
}

// The output is filled with this pattern before each call, and positions outside the processed
// span must still hold it afterwards.
constexpr std::uint32_t kGuard = 0x7FA11A11u;

class GateKernelTest : public ::testing::TestWithParam<GateKernel> {
protected:
    // SetUp saves the kernel in force and switches to the parameter, skipping when the CPU lacks
    // that kernel. TearDown puts the saved kernel back so later tests run unchanged.
    void SetUp() override {
        saved = gate::ActiveGateKernel();
        if (!gate::UseGateKernel(GetParam())) GTEST_SKIP() << "kernel not available here";
    }
    void TearDown() override { gate::UseGateKernel(saved); }

    GateKernel saved = GateKernel::kSse2;
};

TEST_P(GateKernelTest, IsTheOneInUse) { EXPECT_EQ(gate::ActiveGateKernel(), GetParam()); }

TEST_P(GateKernelTest, EdgeCasesAtEveryPositionOfAVector) {
    // Each pair alone in a block of 40 random passing samples, at every
    // position, so it lands in every lane of either width and in the tail.
    constexpr std::int32_t kSize = 40;
    for (const GateEdgeCase& pair : test_support::GateEdgeCases()) {
        // This first checks that the table itself agrees with Rule, so a wrong table entry is not
        // blamed on the kernel.
        ASSERT_EQ(Rule(pair.input, pair.threshold), pair.expected);
        for (std::int32_t at = 0; at < kSize; ++at) {
            // In the background 0.25 always passes 0.125, so every other position must come out as
            // 0.25.
            std::vector<float> in(kSize, 0.25f), thr(kSize, 0.125f), out(kSize);
            in[static_cast<std::size_t>(at)] = pair.input;
            thr[static_cast<std::size_t>(at)] = pair.threshold;
            gate::GateSamples(in.data(), thr.data(), out.data(), kSize);
            for (std::int32_t i = 0; i < kSize; ++i) {
                const auto k = static_cast<std::size_t>(i);
                ASSERT_EQ(Bits(out[k]), i == at ? pair.expected : Bits(0.25f))
                    << pair.input << " against " << pair.threshold << " at " << at;
            }
        }
    }
}

TEST_P(GateKernelTest, RandomBitPatternsAtEveryLengthAndAlignment) {
    // A fixed seed makes any failure repeat with the same samples.
    std::mt19937 random(11u);
    constexpr std::int32_t kSize = 120;
    for (std::int32_t offset = 0; offset < 8; ++offset) {
        // Frames run up to 104 and the offset up to 7, so every call stays inside the 120-sample
        // buffers.
        for (std::int32_t frames = 0; frames <= kSize - 16; ++frames) {
            std::vector<float> in(kSize), thr(kSize), out(kSize, FromBits(kGuard));
            for (std::size_t i = 0; i < kSize; ++i) {
                in[i] = FromBits(RandomSampleBits(random));
                thr[i] = FromBits(RandomSampleBits(random));
            }
            gate::GateSamples(in.data() + offset, thr.data() + offset, out.data() + offset, frames);
            for (std::int32_t i = 0; i < kSize; ++i) {
                const auto k = static_cast<std::size_t>(i);
                const bool inside = i >= offset && i < offset + frames;
                ASSERT_EQ(Bits(out[k]), inside ? Rule(in[k], thr[k]) : kGuard)
                    << "offset " << offset << ", frames " << frames << ", position " << i;
            }
        }
    }
}

// The output at every shift from 9 samples behind to 9 ahead of the input
// or the threshold: the result is the rule carried out in ascending order.
TEST_P(GateKernelTest, OverlappingBuffersFollowTheAscendingRule) {
    // Everything lives in one block. When the input is shifted, the threshold sits 100 samples
    // away at 130; otherwise input and threshold share offset 30. The output starts `shift`
    // samples from the unmoved buffer.
    constexpr std::int32_t kSize = 200;
    constexpr std::int32_t kBase = 30;
    std::mt19937 random(5u);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    for (const bool shiftInput : {true, false}) {
        for (std::int32_t shift = -9; shift <= 9; ++shift) {
            for (const std::int32_t frames : {1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 64}) {
                SCOPED_TRACE(std::string(shiftInput ? "input" : "threshold") + " shift " +
                             std::to_string(shift) + " frames " + std::to_string(frames));
                std::vector<float> block(kSize);
                for (float& s : block) s = sample(random);
                const std::int32_t input = kBase;
                const std::int32_t threshold = shiftInput ? kBase + 100 : kBase;
                const std::int32_t other = shiftInput ? input : threshold;
                const std::int32_t output = other + shift;
                std::vector<float> expected = block;
                // The expected block is built one sample at a time in ascending order, so an
                // output written earlier is read back as a later input or threshold, as the kernel
                // must do.
                for (std::int32_t k = 0; k < frames; ++k) {
                    const float x = expected[static_cast<std::size_t>(input + k)];
                    const float t = expected[static_cast<std::size_t>(threshold + k)];
                    expected[static_cast<std::size_t>(output + k)] = FromBits(Rule(x, t));
                }
                gate::GateSamples(block.data() + input, block.data() + threshold,
                                  block.data() + output, frames);
                for (std::size_t i = 0; i < block.size(); ++i) {
                    ASSERT_EQ(Bits(block[i]), Bits(expected[i])) << "position " << i;
                }
            }
        }
    }
}

TEST_P(GateKernelTest, SubnormalsCompareExactlyWhileTheThreadSetsDenormalsAreZero) {
    constexpr float kMinSub = std::numeric_limits<float>::denorm_min();
    std::vector<float> in(37), thr(37), out(37);
    for (std::size_t i = 0; i < in.size(); ++i) {
        // Against a threshold of one step, 0 fails while one and two steps pass. A kernel that
        // took the subnormals as zero would pass the zeros and fail nothing.
        in[i] = static_cast<float>(i % 3) * kMinSub;  // 0, 1 and 2 steps
        thr[i] = kMinSub;
    }
    constexpr unsigned kDenormalsAreZero = 0x0040;
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(saved | kDenormalsAreZero);
    gate::GateSamples(in.data(), thr.data(), out.data(), static_cast<std::int32_t>(in.size()));
    // Read before restoring, to show the kernel left the mode the thread set.
    const unsigned during = _mm_getcsr();
    // Restored before Rule runs, so the expected values are computed under the thread's own mode.
    _mm_setcsr(saved);
    EXPECT_EQ(during, saved | kDenormalsAreZero) << "the thread's mode is restored";
    for (std::size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(Bits(out[i]), Rule(in[i], thr[i])) << "position " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, GateKernelTest,
                         ::testing::Values(GateKernel::kSse2, GateKernel::kAvx2),
                         [](const ::testing::TestParamInfo<GateKernel>& info) {
                             // Names each instance after its kernel, so the test names show which
                             // one ran.
                             return info.param == GateKernel::kAvx2 ? std::string("Avx2")
                                                                    : std::string("Sse2");
                         });

}  // namespace
}  // namespace gate_test
