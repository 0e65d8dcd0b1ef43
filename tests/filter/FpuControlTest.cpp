// The redesign bracket itself: what the thread runs under inside it and
// what it is left with, whatever it had before.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>

#include "filter/FpuControl.h"

namespace filter_test {
namespace {

using namespace filter;

std::uint32_t SseControlBits() { return CurrentSseControl() & ~kSseStatusFlags; }

TEST(FpuControl, BracketRunsUnderTheDesignWordsAndEndsOnTheSavedOnes) {
    std::fesetround(FE_TONEAREST);
    CaptureControlWords();
    const std::uint32_t saved = savedSseControl.load();
    const std::uint32_t design = designSseControl.load();
    ASSERT_NE(saved, 0u);
    ASSERT_EQ(design, saved | kSseRoundTowardZero);

    // fesetround sets the thread's SSE and x87 words alike.
    for (const int before : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        SCOPED_TRACE(before);
        std::fesetround(before);
        ASSERT_EQ(SseControlBits() == saved, before == FE_TONEAREST);
        EnterRedesign();
        EXPECT_EQ(SseControlBits(), design);
#if defined(__i386__)
        EXPECT_EQ(CurrentFpuControl(), designFpuControl.load());
#endif
        LeaveRedesign();
        EXPECT_EQ(SseControlBits(), saved) << "not the thread's own word";
#if defined(__i386__)
        EXPECT_EQ(CurrentFpuControl(), savedFpuControl.load());
#endif
    }
}

}  // namespace
}  // namespace filter_test
