// The cascade as a unit: bit-identical to an independent stage-by-stage
// reference over random blocks, in place, split anywhere, inside its range.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "Reference.h"
#include "filter/Cascade.h"

namespace filter_test {
namespace {

using filter::RunCascade;
using filter::Section;

struct CascadeUnderTest {
    Section section;
    float x1[8] = {}, x2[8] = {}, y1[8] = {}, y2[8] = {};

    void Run(const float* in, float* out, std::int32_t frames, std::int32_t stages) {
        RunCascade(section, x1, x2, y1, y2, stages, in, out, frames);
    }
};

// A random but stable section (poles inside the unit circle) and random
// histories, so every term of the sum matters.
struct RandomSetup {
    explicit RandomSetup(std::uint32_t seed) : rng(seed) {}
    std::mt19937 rng;

    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }

    void Fill(CascadeUnderTest& dut, ReferenceCascade& ref) {
        const float r = Uniform(0.3f, 0.98f);
        const float theta = Uniform(0.01f, 3.1f);
        dut.section = {Uniform(-2, 2), Uniform(-2, 2), Uniform(-2, 2),
                       static_cast<float>(-2 * r * std::cos(theta)), r * r};
        ref.a0 = dut.section.a0;
        ref.a1 = dut.section.a1;
        ref.a2 = dut.section.a2;
        ref.b1 = dut.section.b1;
        ref.b2 = dut.section.b2;
        for (int s = 0; s < 8; ++s) {
            dut.x1[s] = ref.x1[s] = Uniform(-1, 1);
            dut.x2[s] = ref.x2[s] = Uniform(-1, 1);
            dut.y1[s] = ref.y1[s] = Uniform(-1, 1);
            dut.y2[s] = ref.y2[s] = Uniform(-1, 1);
        }
    }
    std::vector<float> Signal(std::int32_t frames) {
        std::vector<float> v(static_cast<std::size_t>(frames));
        for (float& x : v) x = Uniform(-1, 1) * std::pow(10.0f, Uniform(-6, 1));
        return v;
    }
};

void ExpectSameHistories(const CascadeUnderTest& dut, const ReferenceCascade& ref, int stages) {
    for (int s = 0; s < stages; ++s) {
        ASSERT_EQ(Bits(dut.x1[s]), Bits(ref.x1[s])) << "x1 stage " << s;
        ASSERT_EQ(Bits(dut.x2[s]), Bits(ref.x2[s])) << "x2 stage " << s;
        ASSERT_EQ(Bits(dut.y1[s]), Bits(ref.y1[s])) << "y1 stage " << s;
        ASSERT_EQ(Bits(dut.y2[s]), Bits(ref.y2[s])) << "y2 stage " << s;
    }
}

constexpr float kGuard = -12345.0f;
constexpr std::int32_t kGuardFrames = 8;

// Runs one random case on the cascade and the reference and compares the
// output, the guard zones and every history bit for bit; a separate input
// buffer must come back untouched.
void ExpectSameAsReference(RandomSetup& random, std::int32_t frames, std::int32_t stages,
                           bool inPlace) {
    CascadeUnderTest dut;
    ReferenceCascade ref;
    random.Fill(dut, ref);
    const std::vector<float> input = random.Signal(frames);
    std::vector<float> buffer(static_cast<std::size_t>(frames + 2 * kGuardFrames), kGuard);
    float* out = buffer.data() + kGuardFrames;
    std::vector<float> separateInput = input;
    const float* in = separateInput.data();
    if (inPlace) {
        std::copy(input.begin(), input.end(), out);
        in = out;
    }
    dut.Run(in, out, frames, stages);
    const std::vector<float> expected = ref.Run(input, stages);
    for (std::int32_t n = 0; n < frames; ++n) {
        ASSERT_EQ(Bits(out[n]), Bits(expected[static_cast<std::size_t>(n)])) << "sample " << n;
    }
    for (std::int32_t g = 0; g < kGuardFrames; ++g) {
        ASSERT_EQ(buffer[static_cast<std::size_t>(g)], kGuard);
        ASSERT_EQ(buffer[buffer.size() - 1 - static_cast<std::size_t>(g)], kGuard);
    }
    ExpectSameHistories(dut, ref, stages);
    if (!inPlace) {
        EXPECT_EQ(separateInput, input) << "input untouched";
    }
}

// Random lengths 1..1024, every stage count, separate buffers and in place.
TEST(Cascade, BitIdenticalToTheReferenceOverRandomBlocks) {
    RandomSetup random(20240611u);
    for (int trial = 0; trial < 96; ++trial) {
        const std::int32_t frames =
            std::uniform_int_distribution<std::int32_t>(1, 1024)(random.rng);
        const std::int32_t stages = 1 + trial % 8;
        const bool inPlace = trial % 3 == 0;
        SCOPED_TRACE("trial " + std::to_string(trial) + " frames " + std::to_string(frames) +
                     " stages " + std::to_string(stages) + (inPlace ? " in place" : ""));
        ExpectSameAsReference(random, frames, stages, inPlace);
        if (HasFatalFailure()) return;
    }
}

// Every stage count at every short length, where the cascade changes how it
// orders the work (fewer samples than stages, the ramps at both ends).
TEST(Cascade, EveryStageCountAtEveryShortLength) {
    RandomSetup random(31u);
    for (std::int32_t stages = 1; stages <= 8; ++stages) {
        for (std::int32_t frames = 1; frames <= 40; ++frames) {
            for (const bool inPlace : {false, true}) {
                SCOPED_TRACE("frames " + std::to_string(frames) + " stages " +
                             std::to_string(stages) + (inPlace ? " in place" : ""));
                ExpectSameAsReference(random, frames, stages, inPlace);
                if (HasFatalFailure()) return;
            }
        }
    }
}

// The thread's floating-point mode as a host may leave it: subnormals read
// as zero, written as zero, both, rounding toward zero. The reference runs
// under the same mode, so both see the same hardware arithmetic; signals
// that die away into the subnormal range show where the modes differ.
TEST(Cascade, BitIdenticalUnderEveryFloatingPointMode) {
    constexpr unsigned kDenormalsAreZero = 0x0040;
    constexpr unsigned kFlushToZero = 0x8000;
    constexpr unsigned kTowardZero = 0x6000;
    const struct {
        const char* name;
        unsigned bits;
    } modes[] = {{"denormals-are-zero", kDenormalsAreZero},
                 {"flush-to-zero", kFlushToZero},
                 {"both", kDenormalsAreZero | kFlushToZero},
                 {"toward zero", kTowardZero}};
    const unsigned saved = _mm_getcsr();
    for (const auto& mode : modes) {
        RandomSetup random(77u);
        for (int trial = 0; trial < 48; ++trial) {
            const std::int32_t frames =
                std::uniform_int_distribution<std::int32_t>(1, 300)(random.rng);
            const std::int32_t stages = 1 + trial % 8;
            SCOPED_TRACE(std::string(mode.name) + ", trial " + std::to_string(trial));
            CascadeUnderTest dut;
            ReferenceCascade ref;
            random.Fill(dut, ref);
            std::vector<float> input = random.Signal(frames);
            // Samples and histories near the bottom of the float range, so
            // that inputs and stage outputs are often subnormal.
            for (float& x : input) x *= 1e-37f;
            for (int s = 0; s < 8; ++s) {
                dut.x1[s] = ref.x1[s] = dut.x1[s] * 1e-37f;
                dut.x2[s] = ref.x2[s] = dut.x2[s] * 1e-37f;
                dut.y1[s] = ref.y1[s] = dut.y1[s] * 1e-37f;
                dut.y2[s] = ref.y2[s] = dut.y2[s] * 1e-37f;
            }
            std::vector<float> out(input.size());
            _mm_setcsr((saved & ~(kDenormalsAreZero | kFlushToZero | kTowardZero)) | mode.bits);
            dut.Run(input.data(), out.data(), frames, stages);
            const std::vector<float> expected = ref.Run(input, stages);
            _mm_setcsr(saved);
            for (std::int32_t n = 0; n < frames; ++n) {
                ASSERT_EQ(Bits(out[static_cast<std::size_t>(n)]),
                          Bits(expected[static_cast<std::size_t>(n)]))
                    << "sample " << n;
            }
            ExpectSameHistories(dut, ref, stages);
            if (HasFatalFailure()) return;
        }
    }
}

// Whole equals halves: the state carries across calls, split anywhere.
TEST(Cascade, OneBlockEqualsTheSameBlockSplitAnywhere) {
    RandomSetup random(7u);
    CascadeUnderTest whole;
    ReferenceCascade unused;
    random.Fill(whole, unused);
    const std::vector<float> input = random.Signal(300);
    for (std::int32_t split : {1, 2, 150, 299}) {
        CascadeUnderTest a = whole, b = whole;
        std::vector<float> one(300), two(300);
        a.Run(input.data(), one.data(), 300, 5);
        b.Run(input.data(), two.data(), split, 5);
        b.Run(input.data() + split, two.data() + split, 300 - split, 5);
        for (std::size_t n = 0; n < 300; ++n) ASSERT_EQ(Bits(one[n]), Bits(two[n])) << split;
    }
}

// Only the last stage is flushed: a subnormal leaving it becomes +0.0 in the
// output and in its history; the same value inside the chain is kept.
TEST(Cascade, LastStageZerosAndSubnormalsBecomePositiveZero) {
    const float sub = 1e-40f;
    ASSERT_EQ(std::fpclassify(sub), FP_SUBNORMAL);
    const float smallestNormal = std::numeric_limits<float>::min();
    struct Row {
        float in;
        float out;
    };
    const Row rows[] = {{sub, 0.0f},
                        {-sub, 0.0f},
                        {-0.0f, 0.0f},
                        {smallestNormal, smallestNormal},
                        {-smallestNormal, -smallestNormal}};
    for (const Row& row : rows) {
        CascadeUnderTest dut;
        dut.section = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};  // passes the input through
        float out = 1.0f;
        dut.Run(&row.in, &out, 1, 3);
        EXPECT_EQ(Bits(out), Bits(row.out)) << row.in;
        EXPECT_EQ(Bits(dut.y1[2]), Bits(row.out)) << row.in;
        if (row.in != 0.0f) {
            EXPECT_EQ(Bits(dut.y1[1]), Bits(row.in)) << "inner stage keeps";
        }
        EXPECT_EQ(Bits(dut.x1[0]), Bits(row.in));
    }
}

// The same through whole blocks at every stage count, where the stages run
// side by side: zeros and subnormals at every position pass through the
// inner stages untouched and leave the last one as +0.0.
TEST(Cascade, OnlyTheLastStageFlushesInsideLongBlocks) {
    const float sub = 1e-40f;
    const float pattern[] = {
        sub, -sub, -0.0f, 0.0f, 1.5f, -sub, std::numeric_limits<float>::min(), -2.0f, sub * 3.0f};
    constexpr std::int32_t kFrames = 301;
    std::vector<float> input(kFrames);
    for (std::int32_t n = 0; n < kFrames; ++n) {
        input[static_cast<std::size_t>(n)] = pattern[static_cast<std::size_t>(n * 5 % 9)];
    }
    for (std::int32_t stages = 1; stages <= 8; ++stages) {
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE("stages " + std::to_string(stages) + (inPlace ? " in place" : ""));
            CascadeUnderTest dut;
            dut.section = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};  // passes the input through
            std::vector<float> out = inPlace ? input : std::vector<float>(kFrames, 7.0f);
            dut.Run(inPlace ? out.data() : input.data(), out.data(), kFrames, stages);
            for (std::int32_t n = 0; n < kFrames; ++n) {
                const float x = input[static_cast<std::size_t>(n)];
                const float expected = std::fpclassify(x) == FP_NORMAL ? x : 0.0f;
                ASSERT_EQ(Bits(out[static_cast<std::size_t>(n)]), Bits(expected)) << "sample " << n;
            }
            const float last = input[kFrames - 1];
            const float secondLast = input[kFrames - 2];
            for (std::int32_t s = 0; s + 1 < stages; ++s) {
                EXPECT_EQ(Bits(dut.y1[s]), Bits(last)) << "inner stage " << s;
                EXPECT_EQ(Bits(dut.y2[s]), Bits(secondLast)) << "inner stage " << s;
            }
        }
    }
}

// Double intermediates: a sum that cancels in float keeps its small rest.
TEST(Cascade, IntermediateSumIsFormedInDoubleAndRoundedOnce) {
    CascadeUnderTest dut;
    dut.section = {1.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    dut.x1[0] = 16777216.0f;  // 2^24
    const float in = 1.0f;
    float out = 0.0f;
    // Stage 0: y = 2^24 + 1, which float alone cannot hold; with one stage
    // the rounding is the store's: 2^24 (ties to even).
    dut.Run(&in, &out, 1, 1);
    EXPECT_EQ(out, 16777216.0f);
    // With a negative term after it, double keeps the 1 that float loses.
    CascadeUnderTest cancel;
    cancel.section = {1.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    cancel.x1[0] = 16777216.0f;
    cancel.y2[0] = 16777216.0f;
    cancel.Run(&in, &out, 1, 1);
    EXPECT_EQ(out, 1.0f);
}

}  // namespace
}  // namespace filter_test
