// The lookup and the design, written for speed, against the rules written
// plainly: the clamps as branches, one integer conversion per lookup, every
// formula in double with its named result rounded to float. The two must
// agree bit for bit on every input, under the redesign bracket (truncation)
// and under rounding to nearest, including positions and arguments far
// outside the tables and sample rates from 2.5 Hz to 3e38 Hz.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Bracketed.h"
#include "filter/DesignCoefficients.h"
#include "filter/FpuControl.h"
#include "filter/Section.h"
#include "filter/Tables.h"
#include "tests/support/Bits.h"

namespace filter_test {
namespace {

using namespace filter;
using test_support::Bits;
using test_support::FromBits;

// A quiet NaN, which PlainLookup maps to position 0 and PlainDesign's clamps send to their floors.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// T[i] + (T[i+1] - T[i]) * (position - i) with i the truncated position;
// positions saturated into [-1, size-1] (NaN as 0), the index into 0..size-2.
float PlainLookup(const float* table, std::int32_t size, float position) {
    // The saturation ceiling is computed in float: with size 10 it is 9.0f, so a position of 1e30
    // or +inf becomes 9.0.
    const float top = static_cast<float>(size - 1);
    // The negated test catches NaN as well as everything below -1, because NaN fails every
    // comparison; `position != position` then tells the two apart, so NaN becomes 0 and -inf or
    // -1e30 becomes -1.
    if (!(position >= -1.0f)) {
        position = position != position ? 0.0f : -1.0f;
    } else if (position > top) {
        position = top;
    }
    // After saturation the position lies in [-1, size-1], so the conversion cannot overflow int32.
    // It truncates toward zero, so -0.5 gives 0 and -1.0 gives -1.
    std::int32_t index = static_cast<std::int32_t>(position);
    // These two clamps keep index+1 inside the table. With size 10, position 9.0 gives index 9,
    // lowered to 8 with fraction 1.0, which returns T[9]. Position -1.0 gives index -1, raised to
    // 0 with fraction -1.0, which extrapolates below T[0].
    if (index > size - 2) index = size - 2;
    if (index < 0) index = 0;
    const float fraction = position - static_cast<float>(index);
    // The interpolation is done in double and rounded to float once, at the return.
    const double lo = table[index];
    return static_cast<float>(lo + (static_cast<double>(table[index + 1]) - lo) * fraction);
}

// Out of line, so every operation runs under the control word in force at
// the call, as the design under test does.
__attribute__((noinline)) void PlainDesign(std::int32_t type, float frequency, float bandwidth,
                                           float nyquist, float freqScale, Section& section) {
    // The negated test sends NaN, zero and negative frequencies to 1e-6. Anything at or above
    // nyquist becomes one below it, so rate 2.5 gives nyquist 1.25 and a frequency of 0.25.
    if (!(frequency > 0.0f)) {
        frequency = 1e-6f;
    } else if (frequency >= nyquist) {
        frequency = nyquist - 1.0f;
    }
    // Bandwidth is clamped the same way: NaN and non-positive values go to 1e-6, and values above
    // 20 go to 20.
    if (!(bandwidth > 0.0f)) {
        bandwidth = 1e-6f;
    } else if (bandwidth > 20.0f) {
        bandwidth = 20.0f;
    }
    const float w = frequency * freqScale;
    const float p = w * sineTableScale;
    const float s = PlainLookup(sineTable(), kSineTableSize, p);
    // The cosine is read from the sine table at a position shifted by cosOffset.
    const float p2 = cosOffset + p;
    const float c = PlainLookup(sineTable(), kSineTableSize, p2);
    // This is false for a sine of ±0 or NaN. In that case k and alpha are forced to 0 rather than
    // dividing by a zero sine.
    const bool usable = s < 0.0f || s > 0.0f;
    // The sinh argument is formed in double and rounded to float once.
    float k = usable ? static_cast<float>(static_cast<double>(halfLn2) * bandwidth * w / s) : 0.0f;
    // A NaN k fails this comparison and stays NaN; the lookup then reads it as position 0.
    if (k > sinhArgLimit) k = sinhArgLimit;
    const float q = k * sinhTableScale;
    const float h = PlainLookup(sinhTable(), kSinhTableSize, q);
    const float alpha = usable ? s * h : 0.0f;
    const double c64 = c;
    float a0, a1, a2;
    // An unmatched type returns without writing, so the section keeps whatever it held before the
    // call.
    switch (type) {
        case kLowPass:
            a0 = static_cast<float>((1.0 - c64) * 0.5);
            a1 = static_cast<float>(1.0 - c64);
            a2 = static_cast<float>((1.0 - c64) * 0.5);
            break;
        case kHighPass:
            a0 = static_cast<float>((1.0 + c64) * 0.5);
            a1 = static_cast<float>(-1.0 - c64);
            a2 = static_cast<float>((1.0 + c64) * 0.5);
            break;
        case kBandPass:
            a0 = alpha;
            a1 = 0.0f;
            a2 = -alpha;
            break;
        case kNotch:
            a0 = 1.0f;
            a1 = static_cast<float>(-2.0 * c64);
            a2 = 1.0f;
            break;
        default:
            return;
    }
    const float b1 = static_cast<float>(-2.0 * c64);
    const float b2 = static_cast<float>(1.0 - static_cast<double>(alpha));
    // The normaliser 1/(1+alpha) is rounded to float, and all five products below are then taken
    // in float.
    const float n = static_cast<float>(1.0 / (1.0 + static_cast<double>(alpha)));
    section = {a0 * n, a1 * n, a2 * n, b1 * n, b2 * n};
}

// How a case is rounded: inside the redesign bracket, or to nearest.
enum class Rounding { Bracket, Nearest };

class PlainRule : public ::testing::TestWithParam<Rounding> {
protected:
    // The tables are built at 22050 before the test starts. Rounding is then set to nearest, so
    // Nearest cases run under FE_TONEAREST and Bracket cases change it only between Enter and
    // Leave.
    void SetUp() override {
        CaptureControlWords();
        PublishTables(22050.0f);
        std::fesetround(FE_TONEAREST);
    }
    void Enter() const {
        if (GetParam() == Rounding::Bracket) EnterRedesign();
    }
    void Leave() const {
        if (GetParam() == Rounding::Bracket) LeaveRedesign();
    }
};

TEST_P(PlainRule, LookupAgreesOnEveryKindOfPosition) {
    std::mt19937 random(20261212);
    std::uniform_real_distribution<float> near(-3.0f, 875.0f);
    // The special positions are NaNs, infinities, signed zeros, values just around -1 and around
    // interior and end indices, and values beyond the int32 range.
    const float special[] = {kNaN,          -kNaN,          kInf,        -kInf,  -0.0f,      0.0f,
                             -1.0f,         -0.5f,          -1.0000001f, 469.0f, 469.99997f, 470.0f,
                             470.5f,        471.24f,        868.5f,      869.0f, 869.00006f, 870.0f,
                             2147483648.0f, -2147483648.0f, 1e30f,       -1e30f};
    std::vector<float> positions(std::begin(special), std::end(special));
    for (int n = 0; n < 100000; ++n) positions.push_back(near(random));
    // The bit patterns are drawn uniformly, so NaNs, infinities and subnormals all appear.
    for (int n = 0; n < 100000; ++n) positions.push_back(FromBits(random()));  // any float at all
    for (const float position : positions) {
        for (const auto& [table, size] :
             {std::pair{sineTable(), kSineTableSize}, std::pair{sinhTable(), kSinhTableSize}}) {
            float at = position;
            Enter();
            PinHere(at);
            float fast = TableLookup(table, size, at);
            float plain = PlainLookup(table, size, at);
            PinHere(fast);
            PinHere(plain);
            Leave();
            // Comparing bit patterns makes -0 versus +0, and differing NaN payloads, count as
            // disagreements.
            ASSERT_EQ(Bits(fast), Bits(plain)) << "size " << size << " position " << position;
        }
    }
}

TEST_P(PlainRule, DesignAgreesOverRatesArgumentsAndTypes) {
    std::mt19937 random(4242);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float rates[] = {2.5f,     3.0f,      7.5f, 8000.0f, 22050.0f, 44100.0f, 48000.0f,
                           96000.0f, 192000.0f, 1e7f, 1e9f,    1e20f,    3e38f};
    for (const float rate : rates) {
        const float nyquist = 0.5f * rate;
        // Every rate gives nyquist = rate/2 and a scale of 2π/rate, so at 3e38 the radian
        // frequency stays finite.
        const float freqScale = twoPi / rate;
        for (int n = 0; n < 12000; ++n) {
            float frequency;
            // Case 0 draws any bit pattern, case 1 lands just below nyquist, and case 2 lands
            // within 1e-3 of zero. The rest go up to 1% above nyquist, so the upper clamp is
            // exercised.
            switch (n % 6) {
                case 0:
                    frequency = FromBits(random());
                    break;  // anything
                case 1:
                    frequency = nyquist * (1.0f - unit(random) * 1e-3f);
                    break;  // top of the band
                case 2:
                    frequency = unit(random) * 1e-3f;
                    break;  // bottom
                default:
                    frequency = unit(random) * nyquist * 1.01f;
                    break;
            }
            float bandwidth;
            // Case 0 draws any bit pattern. Case 1 draws integers 0..25, which hit both the zero
            // floor and the cap at 20; the rest fall in 0..22.
            switch (n % 5) {
                case 0:
                    bandwidth = FromBits(random());
                    break;
                case 1:
                    bandwidth = static_cast<float>(random() % 26);
                    break;
                default:
                    bandwidth = unit(random) * 22.0f;
                    break;
            }
            // Types -1 through 4 are drawn, so the range reaches below and above the listed cases.
            const std::int32_t type = static_cast<std::int32_t>(random() % 6) - 1;  // -1 .. 4
            // Both sections start from the same values, so if a type leaves both untouched they
            // still compare equal.
            Section fast{1.5f, -2.5f, 3.5f, -4.5f, 5.5f};
            Section plain = fast;
            Enter();
            DesignSection(type, frequency, bandwidth, nyquist, freqScale, fast);
            PlainDesign(type, frequency, bandwidth, nyquist, freqScale, plain);
            Leave();
            ExpectSameSection(fast, plain,
                              "rate " + std::to_string(rate) + " f " + std::to_string(frequency) +
                                  " bw " + std::to_string(bandwidth) + " type " +
                                  std::to_string(type));
            // Stopping at the first failure keeps a systematic mismatch from repeating 12000 times
            // per rate.
            if (HasFailure()) return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rounding, PlainRule,
                         ::testing::Values(Rounding::Bracket, Rounding::Nearest),
                         [](const ::testing::TestParamInfo<Rounding>& info) {
                             return info.param == Rounding::Bracket ? "Bracket" : "Nearest";
                         });

}  // namespace
}  // namespace filter_test
