// The wrapper's scan for NaN and infinities: every special value at every
// position of runs of 0 to 72 samples (the short runs done one by one, the
// vector paths with their overlapping last samples, the wide path's unrolled
// loop), and never a sample outside the run.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <vector>

#include "lv2/NonFinite.h"
#include "tests/support/Bits.h"

namespace lv2_test {
namespace {

using test_support::FromBits;

struct Special {
    std::uint32_t bits;
    bool nonFinite;
};
const Special kSpecials[] = {
    {0x7F800000u, true},   // +infinity
    {0xFF800000u, true},   // -infinity
    {0x7FC00000u, true},   // quiet NaN
    {0xFFC00000u, true},   // negative quiet NaN
    {0x7F800001u, true},   // signalling NaN, smallest payload
    {0x7FFFFFFFu, true},   // NaN, largest payload
    {0xFF800001u, true},   // negative signalling NaN
    {0x7F7FFFFFu, false},  // FLT_MAX
    {0xFF7FFFFFu, false},  // -FLT_MAX
    {0x00000001u, false},  // smallest subnormal
    {0x80000000u, false},  // -0
    {0x3F800000u, false},  // 1
};

TEST(NonFiniteScan, FindsEverySpecialValueAtEveryPositionAndNothingOutside) {
    // Up to 72: the short runs, the wide path's short and unrolled loops and
    // its overlapping last eight.
    for (std::int32_t count = 0; count < 73; ++count) {
        // A NaN on each side of the run, which the scan must not read.
        std::vector<float> buffer(static_cast<std::size_t>(count) + 2, 0.25f);
        buffer.front() = buffer.back() = FromBits(0x7FC00000u);
        float* run = buffer.data() + 1;
        lv2::NonFiniteScan clean;
        clean.Add(run, count);
        EXPECT_FALSE(clean.Found()) << count << " samples";
        for (std::int32_t at = 0; at < count; ++at) {
            for (const Special& special : kSpecials) {
                run[at] = FromBits(special.bits);
                lv2::NonFiniteScan scan;
                scan.Add(run, count);
                EXPECT_EQ(scan.Found(), special.nonFinite)
                    << std::hex << "0x" << special.bits << std::dec << " at " << at << " of "
                    << count;
                EXPECT_EQ(lv2::AnyNonFinite(run, count), special.nonFinite)
                    << std::hex << "0x" << special.bits << std::dec << " at " << at << " of "
                    << count;
                run[at] = 0.25f;
            }
        }
    }
}

// What one Add found stays found through later ones, of either path.
TEST(NonFiniteScan, AFindingStaysThroughLaterRuns) {
    const float nan = FromBits(0x7FC00000u);
    const float clean[8] = {1.0f, -1.0f, 0.5f, FLT_MAX, 0.0f, -0.0f, 2.0f, 3.0f};
    for (const std::int32_t first : {2, 8}) {
        for (const std::int32_t second : {2, 8}) {
            std::vector<float> found(8, 0.0f);
            found[1] = nan;
            lv2::NonFiniteScan scan;
            scan.Add(found.data(), first);
            scan.Add(clean, second);
            EXPECT_TRUE(scan.Found()) << first << " then " << second;
            lv2::NonFiniteScan later;
            later.Add(clean, second);
            later.Add(found.data(), first);
            EXPECT_TRUE(later.Found()) << second << " then " << first;
        }
    }
}

}  // namespace
}  // namespace lv2_test
