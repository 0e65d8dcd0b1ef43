// The process-wide constants and tables, and the lookup rule on them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "Reference.h"
#include "filter/Tables.h"

namespace filter_test {
namespace {

using namespace filter;

// Checks the filter tables that PublishTables fills for the whole process: the fixed constants,
// chosen entries of the pitch, sine and sinh tables, and how TableLookup, SplitPosition and
// Interpolate read between and beyond entries. Each test starts from tables published for a 44100
// Hz opener. The last test shows that a later PublishTables call moves the pitch cap that every
// reader sees.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class Tables : public ::testing::Test {
protected:
    // The tables are shared by the whole process and the last publish wins, so republishing here
    // undoes any cap an earlier test left behind.
    void SetUp() override { PublishTables(22050.0f); }  // opened at 44100 Hz
};

TEST_F(Tables, ConstantsHoldTheirStatedValues) {
    EXPECT_EQ(sineTableScale, 100.0f);
    EXPECT_EQ(sinhTableScale, 10.0f);
    EXPECT_EQ(pi, 3.14159274f);
    EXPECT_EQ(sinhArgLimit, 85.0f);
    EXPECT_EQ(twoPi, 6.2831855f);
    // 157.07964 is pi / 2 times sineTableScale, that is 1.5707964 * 100, a quarter turn expressed
    // as a sine-table position.
    EXPECT_EQ(cosOffset, 157.07964f);
    EXPECT_EQ(halfLn2, 0.34657359f);
}

TEST_F(Tables, EntriesAt44100Hz) {
    struct Row {
        const char* table;
        std::int32_t index;
        float expected;
        float tolerance;  // 0: exact
    };
    // Pitch entry i is 440 * 2^((i - 5000) / 500 - 5), capped at 0.99 times the published rate.
    // Entry 7500 gives 440 * 2^0 = 440 and entry 10000 gives 440 * 32 = 14080. Entry 10316 gives
    // about 21819.94, under the cap of 21829.5, while 10317 would reach about 21850 and is capped.
    // Sine entry i is sin(i / 100) and sinh entry i is sinh(i / 10).
    const Row rows[] = {
        {"pitch", 0, 0.013427734f, 0},  // 440 * 2^-15
        {"pitch", 5000, 13.75f, 0},
        {"pitch", 7500, 440.0f, 0},
        {"pitch", 10000, 14080.0f, 0},
        {"pitch", 10316, 21819.94f, 0.01f},
        {"pitch", 10317, 21829.5f, 0},  // the cap, 0.99 * 22050
        {"pitch", 10999, 21829.5f, 0},
        {"sine", 0, 0.0f, 0},
        {"sine", 157, 0.9999997f, 1e-7f},
        {"sine", 470, -0.9999232f, 1e-7f},
        {"sinh", 0, 0.0f, 0},
        {"sinh", 850, 4.1115e36f, 0.0001e36f},
        {"sinh", 869, 2.7489e37f, 0.0001e37f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.table) + "[" + std::to_string(row.index) + "]");
        const std::string name = row.table;
        // pitchTable is read through a function that takes the index, while the sine and sinh
        // tables are read as raw arrays.
        const float value = name == "pitch"  ? pitchTable(row.index)
                            : name == "sine" ? sineTable()[row.index]
                                             : sinhTable()[row.index];
        if (row.tolerance == 0) {
            EXPECT_EQ(value, row.expected);
        } else {
            EXPECT_NEAR(value, row.expected, row.tolerance);
        }
    }
    // Every entry from the first capped one to the end must equal the cap, not only the two
    // sampled rows.
    for (std::int32_t i = 10317; i < kPitchTableSize; ++i) ASSERT_EQ(pitchTable(i), 21829.5f) << i;
}

// Whole domain, off the grid: the interpolated tables against the closed forms.
TEST_F(Tables, LookupFollowsTheClosedFormsAcrossTheDomain) {
    const double step = 0.0137;  // never lands on a grid point for long
    // Positions stop at the second-to-last index so every interpolation has a right neighbour. The
    // bound 1.3e-5 covers the chord error of sin over a 0.01 step, which is at most 0.01^2 / 8 =
    // 1.25e-5.
    for (double p = 0; p < kSineTableSize - 1; p += step) {
        const float position = static_cast<float>(p);
        ASSERT_NEAR(TableLookup(sineTable(), kSineTableSize, position), std::sin(position / 100.0),
                    1.3e-5)
            << "sine at " << p;
    }
    // sinh grows to about 4e36 at position 850, so it is checked by ratio. The 1.3e-3 bound
    // matches the relative chord error over a 0.1 step, 0.1^2 / 8 = 1.25e-3.
    for (double p = step; p <= 850; p += step * 7) {
        const float position = static_cast<float>(p);
        const double exact = std::sinh(position / 10.0);
        // Near 0 the chord from sinh 0 to sinh 0.1 lies 0.17 % above the curve.
        ASSERT_NEAR(TableLookup(sinhTable(), kSinhTableSize, position) / exact, 1.0,
                    p < 1 ? 1.7e-3 : 1.3e-3)
            << "sinh at " << p;
    }
    // Pitch positions stay below 10300, short of the first capped entry at 10317, so the closed
    // form holds throughout. The lookup is built by hand from SplitPosition and Interpolate on
    // pitchTable rather than through TableLookup.
    for (double p = 0; p < 10300; p += step * 31) {
        const float position = static_cast<float>(p);
        const TablePosition split = SplitPosition(position);
        const float value = Interpolate(pitchTable(split.index), pitchTable(split.index + 1),
                                        split.fraction);
        const double exact = 440 * std::exp2((position - 5000.0) / 500 - 5);
        ASSERT_NEAR(value / exact, 1.0, 4e-7) << "pitch at " << p;
    }
}

TEST_F(Tables, LookupAtHalfwayIsTheMeanAndAtWholePositionsTheEntry) {
    const float* sine = sineTable();
    // At fraction 0.5 the result is the plain mean of the two neighbours. At whole positions,
    // including 0 and 469, it is the entry bit for bit.
    EXPECT_FLOAT_EQ(TableLookup(sine, kSineTableSize, 2.5f), (sine[2] + sine[3]) / 2);
    for (std::int32_t i : {0, 1, 157, 469}) {
        EXPECT_EQ(TableLookup(sine, kSineTableSize, static_cast<float>(i)), sine[i]) << i;
    }
}

// Any float is a safe position: NaN, infinities and far values read inside
// the table, and positions inside keep the plain rule's result.
TEST_F(Tables, LookupSaturatesEveryPosition) {
    const float* t = sineTable();
    // below is one linear step left of index 0, t[0] - (t[1] - t[0]), computed in double.
    // Positions at or under -1 all clamp to it, while -0.5 extrapolates half a step.
    const float below = static_cast<float>(t[0] - (static_cast<double>(t[1]) - t[0]));
    const float halfBelow = static_cast<float>(t[0] - (static_cast<double>(t[1]) - t[0]) * 0.5);
    struct Row {
        float position;
        float expected;
    };
    // NaN reads t[0] rather than an extrapolated value. Every position at or past 470 reads the
    // last entry t[470], so only the low end extrapolates.
    const Row rows[] = {
        {kNaN, t[0]},          {-kInf, below},      {-1e30f, below},      {-5.0f, below},
        {-1.0f, below},        {-0.5f, halfBelow},  {470.0f, t[470]},     {470.7f, t[470]},
        {471.24f, t[470]},     {1e30f, t[470]},     {kInf, t[470]},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Bits(TableLookup(t, kSineTableSize, row.position)), Bits(row.expected))
            << "position " << row.position;
    }
}

TEST_F(Tables, SplitPositionIsDefinedForEveryFloat) {
    struct Row {
        float position;
        std::int32_t index;
        float fraction;
    };
    // SplitPosition truncates toward zero, so -3.75 splits into index -3 and fraction -0.75 rather
    // than -4 and 0.25. Positions beyond the int32 range saturate to INT32_MAX or INT32_MIN with
    // fraction 0, and 2^24 still splits exactly.
    const Row rows[] = {
        {-3.75f, -3, -0.75f},
        {10999.5f, 10999, 0.5f},
        {0.25f, 0, 0.25f},
        {16777216.0f, 16777216, 0.0f},
        {2147483648.0f, INT32_MAX, 0.0f},
        {-2147483648.0f, INT32_MIN, 0.0f},
        {1e30f, INT32_MAX, 0.0f},
        {-1e30f, INT32_MIN, 0.0f},
        {kInf, INT32_MAX, 0.0f},
        {-kInf, INT32_MIN, 0.0f},
    };
    for (const Row& row : rows) {
        const TablePosition split = SplitPosition(row.position);
        EXPECT_EQ(split.index, row.index) << row.position;
        EXPECT_EQ(split.fraction, row.fraction) << row.position;
    }
    // For NaN only the index is made usable: it is 0, and the fraction stays NaN.
    const TablePosition nan = SplitPosition(kNaN);
    EXPECT_EQ(nan.index, 0);
    EXPECT_TRUE(std::isnan(nan.fraction));
}

// The cap is the last opener's: a lower rate caps entries every reader sees,
// a higher one frees them again, and reopening at a rate changes nothing.
TEST_F(Tables, TheLastOpenedRateCapsThePitchTable) {
    // 0.99 * 11025 = 10914.75, so entry 10000 (14080 Hz) is capped while 440 Hz at entry 7500 is
    // left alone.
    PublishTables(11025.0f);  // 22050 Hz: cap 10914.75
    EXPECT_EQ(pitchCap(), 10914.75f);
    EXPECT_EQ(pitchTable(10000), 10914.75f);
    EXPECT_EQ(pitchTable(7500), 440.0f);
    // 0.99 * 14222.5 = 14080.275, just above 14080, so entry 10000 is uncapped again.
    PublishTables(14222.5f);  // about 28445 Hz: the lowest rate that leaves 14080 Hz alone
    EXPECT_EQ(pitchTable(10000), 14080.0f);
    PublishTables(22050.0f);
    // Publishing the same rate twice must give bit-identical entries, checked at 10316, the last
    // entry under the 44100 Hz cap.
    const float before = pitchTable(10316);
    PublishTables(22050.0f);
    EXPECT_EQ(Bits(pitchTable(10316)), Bits(before));
    EXPECT_EQ(pitchTable(10999), 21829.5f);
}

}  // namespace
}  // namespace filter_test
