// The gate's process routine through the plug-in: the comparison's edge
// cases, exact ranges with guard values, buffers given twice, a host running
// with denormals-are-zero, and a misaligned stack on 32-bit x86.
#include <emmintrin.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "Sarnic.h"
#include "tests/support/GateEdgeCases.h"
#include "tests/support/RandomSampleBits.h"

namespace gate_test {
namespace {

using namespace se_sdk;
using test_support::GateEdgeCase;
using test_support::GateEdgeCases;
using test_support::RandomSampleBits;

constexpr float kMinSub = std::numeric_limits<float>::denorm_min();
constexpr float kMinNormal = std::numeric_limits<float>::min();
const float kMaxSub = FromBits(0x007FFFFFu);
// Prefilled into every output slot and compared bit for bit. Any slot the routine writes outside
// its range, or leaves unwritten inside it, shows up.
const std::uint32_t kGuard = 0x7FA11A11u;

class GateProcess : public ::testing::Test {
protected:
    // Start runs before the pin-info queries, and each query must answer 1. The field each query
    // returns is where Bind later stores a buffer address, one per pin.
    void SetUp() override {
        instance = Sarnic().CreateInstance(Options());
        ASSERT_NE(instance, nullptr);
        instance->Start();
        // The fields the host writes the buffer addresses into.
        for (std::int32_t pin = 0; pin < 3; ++pin) {
            PinInfo info{};
            ASSERT_EQ(instance->Dispatch(SEMOD_GET_PIN_INFO, pin, 0, &info), 1);
            variable[pin] = static_cast<float**>(info.variable);
        }
    }

    // Called from SetUp, after construction is complete, so a derived fixture's override takes
    // effect for the instance it creates.
    virtual host::InstanceOptions Options() const { return {}; }

    // Calls the record's current routine as a host does.
    void CallProcess(std::int32_t bufferOffset, std::int32_t sampleFrames) {
        // The process field is read on every call, so a routine the module switched to since the
        // last call is the one that runs.
        se_sdk2::ModuleRecord* record = instance->record2();
        host::CallEntry(instance->options().misalignStack, record->process, record->object,
                        bufferOffset, sampleFrames);
    }

    // Points the module's pins at buffers of this test's own.
    void Bind(float* input, float* threshold, float* output) {
        *variable[kInput] = input;
        *variable[kThreshold] = threshold;
        *variable[kOutput] = output;
    }

    // Checks ExpectedBits against the shared table before running the module, so a wrong row fails
    // as a reference error rather than as a module mismatch. All pairs then go through a single
    // call.
    void ExpectEdgePairs() {
        const std::vector<GateEdgeCase> pairs = GateEdgeCases();
        const auto n = static_cast<std::int32_t>(pairs.size());
        std::vector<float> in(pairs.size()), thr(pairs.size()), out(pairs.size(), FromBits(kGuard));
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            in[i] = pairs[i].input;
            thr[i] = pairs[i].threshold;
            ASSERT_EQ(ExpectedBits(in[i], thr[i]), pairs[i].expected) << "reference, row " << i;
        }
        Bind(in.data(), thr.data(), out.data());
        CallProcess(0, n);
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            EXPECT_EQ(Bits(out[i]), pairs[i].expected)
                << "row " << i << ": " << pairs[i].input << " against " << pairs[i].threshold;
        }
    }

    std::unique_ptr<host::Instance> instance;
    float** variable[3] = {};
};

TEST_F(GateProcess, EdgeCasesOfTheComparison) { ExpectEdgePairs(); }

TEST_F(GateProcess, EdgeCasesOneAtATimeAtEveryAlignment) {
    // Each pair alone, at each position of a four-sample group, so the
    // grouped and the single-position paths both meet every case.
    for (const GateEdgeCase& pair : GateEdgeCases()) {
        // Eight positions cover two four-sample groups. The filler pair, 1 against 2, gives +0.0
        // elsewhere, and only the slot under test is checked.
        for (std::int32_t at = 0; at < 8; ++at) {
            std::vector<float> in(8, 1.0f), thr(8, 2.0f), out(8, FromBits(kGuard));
            in[static_cast<std::size_t>(at)] = pair.input;
            thr[static_cast<std::size_t>(at)] = pair.threshold;
            Bind(in.data(), thr.data(), out.data());
            CallProcess(0, 8);
            ASSERT_EQ(Bits(out[static_cast<std::size_t>(at)]), pair.expected)
                << pair.input << " against " << pair.threshold << " at " << at;
        }
    }
}

TEST_F(GateProcess, WritesExactlyTheRangeAtOddOffsets) {
    std::mt19937 random(20240611u);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    constexpr std::int32_t kSize = 32;
    // Odd offsets start the range off a four-sample group boundary. Frames of -1 and 0 must write
    // nothing. For example, offset 3 with 5 frames writes positions 3 to 7 and leaves the guard in
    // 0 to 2 and in 8 to 31.
    for (std::int32_t offset : {1, 3, 5, 7, 9}) {
        for (std::int32_t frames = -1; frames <= 9; ++frames) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << ", frames " << frames);
            std::vector<float> in(kSize), thr(kSize), out(kSize, FromBits(kGuard));
            for (std::int32_t i = 0; i < kSize; ++i) {
                in[static_cast<std::size_t>(i)] = sample(random);
                thr[static_cast<std::size_t>(i)] = sample(random);
            }
            const std::vector<float> inBefore = in, thrBefore = thr;
            Bind(in.data(), thr.data(), out.data());
            CallProcess(offset, frames);
            for (std::int32_t i = 0; i < kSize; ++i) {
                const auto at = static_cast<std::size_t>(i);
                const bool inside = i >= offset && i < offset + frames;
                const std::uint32_t expected = inside ? ExpectedBits(in[at], thr[at]) : kGuard;
                EXPECT_EQ(Bits(out[at]), expected) << "position " << i;
            }
            // The routine must leave its input and threshold buffers as they were.
            EXPECT_EQ(in, inBefore);
            EXPECT_EQ(thr, thrBefore);
        }
    }
}

TEST_F(GateProcess, RandomBitPatternsAtEveryLengthAndOffset) {
    // Any 32-bit pattern: NaNs of every kind, infinities, subnormals, zeros.
    std::mt19937 random(7u);
    constexpr std::int32_t kSize = 80;
    for (std::int32_t offset = 0; offset < 4; ++offset) {
        // Offset plus frames reaches at most 3 + 72 = 75, so every run leaves guard slots after
        // its range within the 80-sample buffers.
        for (std::int32_t frames = 0; frames <= kSize - 8; ++frames) {
            std::vector<float> in(kSize), thr(kSize), out(kSize, FromBits(kGuard));
            for (std::size_t i = 0; i < kSize; ++i) {
                in[i] = FromBits(RandomSampleBits(random));
                thr[i] = FromBits(RandomSampleBits(random));
            }
            Bind(in.data(), thr.data(), out.data());
            CallProcess(offset, frames);
            for (std::int32_t i = 0; i < kSize; ++i) {
                const auto at = static_cast<std::size_t>(i);
                const bool inside = i >= offset && i < offset + frames;
                // ASSERT stops the loops at the first mismatch. The message prints both operands
                // as hex bits, which tell apart values that print alike as floats.
                ASSERT_EQ(Bits(out[at]), inside ? ExpectedBits(in[at], thr[at]) : kGuard)
                    << "offset " << offset << ", frames " << frames << ", position " << i
                    << ": bits " << std::hex << Bits(in[at]) << " against " << Bits(thr[at]);
            }
        }
    }
}

// The output given as the input or threshold buffer, or overlapping one of
// them at a shift: the result equals the rule carried out position by
// position in ascending order, each position read before it is written.
TEST_F(GateProcess, BuffersGivenTwiceFollowTheAscendingRule) {
    constexpr std::int32_t kSize = 48;
    std::mt19937 random(99u);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    // Offsets into one 48-float block. The largest reach is 30 + 13 = 43, so every layout fits.
    struct Layout {
        const char* name;
        std::int32_t input;  // start of each buffer in one shared block
        std::int32_t threshold;
        std::int32_t output;
    } layouts[] = {
        {"output is the input", 8, 24, 8},
        {"output is the threshold", 8, 24, 24},
        {"all three the same", 8, 8, 8},
        {"output one ahead of the input", 8, 30, 9},
        {"output two ahead of the input", 8, 30, 10},
        {"output three ahead of the input", 8, 30, 11},
        {"output four ahead of the input", 8, 30, 12},
        {"output one behind the input", 8, 30, 7},
        {"output one ahead of the threshold", 30, 8, 9},
    };
    for (const Layout& layout : layouts) {
        for (std::int32_t frames : {1, 3, 4, 5, 7, 8, 13}) {
            SCOPED_TRACE(testing::Message() << layout.name << ", frames " << frames);
            std::vector<float> block(kSize);
            for (float& s : block) s = sample(random);
            std::vector<float> expected = block;
            // The reference works on a copy in ascending order and reads from the same copy it
            // writes. Overlapping layouts therefore feed earlier results into later reads. With
            // the output one ahead of the input, position 9 is written from 8 and then read as the
            // next input.
            for (std::int32_t k = 0; k < frames; ++k) {
                const float x = expected[static_cast<std::size_t>(layout.input + k)];
                const float t = expected[static_cast<std::size_t>(layout.threshold + k)];
                expected[static_cast<std::size_t>(layout.output + k)] =
                    FromBits(ExpectedBits(x, t));
            }
            // All three pointers lead into the same block, so the module sees the same aliasing as
            // the reference.
            Bind(block.data() + layout.input, block.data() + layout.threshold,
                 block.data() + layout.output);
            CallProcess(0, frames);
            for (std::size_t i = 0; i < block.size(); ++i) {
                EXPECT_EQ(Bits(block[i]), Bits(expected[i])) << "position " << i;
            }
        }
    }
}

// Row 0 separates the modes. With denormals read as zero, kMinSub against 2 * kMinSub becomes 0
// against 0 and would pass the input, but the exact comparison gives +0.0. Likewise, -kMinSub
// against 0.0 would compare as equal.
TEST_F(GateProcess, SubnormalsCompareExactlyWhileTheHostSetsDenormalsAreZero) {
    const std::vector<GateEdgeCase> pairs = {
        {kMinSub, 2 * kMinSub, 0},
        {2 * kMinSub, kMinSub, Bits(2 * kMinSub)},
        {-kMinSub, 0.0f, 0},
        {kMaxSub, kMinNormal, 0},
        {kMinSub, 0.0f, Bits(kMinSub)},
        {-2 * kMinSub, -kMinSub, 0},
        {kMinSub, kMaxSub, 0},
        {kMaxSub, kMinSub, Bits(kMaxSub)},
        {-kMinSub, -kMaxSub, Bits(-kMinSub)},
    };
    std::vector<float> in, thr;
    for (const GateEdgeCase& p : pairs) {
        in.push_back(p.input);
        thr.push_back(p.threshold);
    }
    std::vector<float> out(pairs.size(), FromBits(kGuard));
    Bind(in.data(), thr.data(), out.data());

    constexpr unsigned kDenormalsAreZero = 0x0040;
    // MXCSR is read straight after the call, and the saved value is put back before any EXPECT.
    // That way a failing check does not leave the test process with denormals-are-zero set.
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(saved | kDenormalsAreZero);
    CallProcess(0, static_cast<std::int32_t>(pairs.size()));
    const unsigned during = _mm_getcsr();
    _mm_setcsr(saved);

    // The whole register is compared, so any other control bit the call left changed also fails
    // here.
    EXPECT_EQ(during, saved | kDenormalsAreZero) << "the host's mode is restored";
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(Bits(out[i]), pairs[i].expected) << "row " << i;
    }
}

TEST_F(GateProcess, HostBuffersThroughTheEmulator) {
    // The host's own buffers, processed in pieces; guard zones stay intact.
    std::vector<float> input, threshold;
    // Inputs are (i*37 % 101 - 50) / 50 and thresholds are (i*11 % 61 - 30) / 30, both within [-1,
    // 1]. For example, i = 3 gives -40/50 = -0.8 against 3/30 = 0.1, so that output is +0.0.
    for (std::int32_t i = 0; i < 1024; ++i) {
        input.push_back(static_cast<float>((i * 37) % 101 - 50) / 50.0f);
        threshold.push_back(static_cast<float>((i * 11) % 61 - 30) / 30.0f);
    }
    instance->SetInputSamples(kInput, input);
    instance->SetInputSamples(kThreshold, threshold);
    std::int32_t offset = 0;
    // The piece sizes sum to 985, so all thirteen pieces fit within the 1024 samples set above.
    // Each piece starts where the last one ended.
    for (std::int32_t piece : {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377}) {
        ASSERT_TRUE(instance->Process(offset, piece));
        const std::vector<float> out = instance->ReadLast(kOutput);
        const std::vector<float> in = instance->Read(kInput, offset, piece);
        const std::vector<float> thr = instance->Read(kThreshold, offset, piece);
        for (std::int32_t k = 0; k < piece; ++k) {
            const auto at = static_cast<std::size_t>(k);
            ASSERT_EQ(Bits(out[at]), ExpectedBits(in[at], thr[at])) << "offset " << offset + k;
        }
        offset += piece;
    }
    EXPECT_TRUE(instance->GuardsIntact());
}

// Runs the same tests with the instance told to misalign the stack for each entry call. SetUp
// reads that option through Options.
class GateProcessMisaligned : public GateProcess {
protected:
    host::InstanceOptions Options() const override {
        host::InstanceOptions options;
        options.misalignStack = true;
        return options;
    }
};

TEST_F(GateProcessMisaligned, EveryEntryWorksOnAFourByteAlignedStack) {
    if (!host::kCanMisalignStack) GTEST_SKIP() << "only 32-bit x86 hosts misalign the stack";
    // The probe confirms that the misalignment is in effect before the results below are taken as
    // having run under it.
    EXPECT_EQ(host::ProbeEntryStack(true), 0) << "the thunk misaligns";
    ExpectEdgePairs();
    // Points the pins back at the emulator's own buffers, which ExpectEdgePairs had replaced with
    // local vectors.
    Bind(instance->Buffer(kInput), instance->Buffer(kThreshold), instance->Buffer(kOutput));
    instance->PinChange(kInput, PIN_STATUS_ONE_CHANGE);
    instance->SetInputConstant(kInput, 0.5f);
    instance->SetInputConstant(kThreshold, 0.25f);
    // 0.5 is at or above 0.25, so every output is the input's 0.5. After the one-off input change,
    // the 1024 frames must bring exactly one sleep request.
    ASSERT_TRUE(instance->Process(0, 1024));
    EXPECT_EQ(instance->SleepRequests(), 1);
    EXPECT_EQ(instance->ReadLast(kOutput), std::vector<float>(1024, 0.5f));
}

}  // namespace
}  // namespace gate_test
