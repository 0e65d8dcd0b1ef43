// Coefficient design: the four cookbook sections from the tables, the clamps
// of its arguments, and the top of the band.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Bracketed.h"
#include "Reference.h"
#include "filter/DesignCoefficients.h"
#include "filter/FpuControl.h"
#include "filter/Tables.h"

namespace filter_test {
namespace {

using namespace filter;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class Design : public ::testing::Test {
protected:
    void SetUp() override {
        CaptureControlWords();
        PublishTables(22050.0f);
    }

    static Section Run(std::int32_t type, float frequency, float bandwidth,
                       float sampleRate = 44100.0f) {
        return BracketedDesign(type, frequency, bandwidth, sampleRate, Sentinel());
    }
    static Section Sentinel() { return {1.5f, -2.5f, 3.5f, -4.5f, 5.5f}; }
    // The notch holds n and -2cn: the design's normaliser and cosine.
    static double NotchCosine(float frequency, float rate = 44100.0f) {
        const Section notch = Run(kNotch, frequency, 3.0f, rate);
        return -static_cast<double>(notch.a1) / (2.0 * notch.a0);
    }
};

// Half a unit in the fifth significant digit of `expected`.
double FiveDigits(double expected) {
    return 0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(expected))) - 4);
}

TEST_F(Design, FourDesignsAt1000HzAnd3Octaves) {
    struct Row {
        std::int32_t type;
        double a0, a1, a2;
    };
    const Row rows[] = {
        {kLowPass, 0.0043100, 0.0086201, 0.0043100},
        {kHighPass, 0.84551, -1.6910, 0.84551},
        {kBandPass, 0.15018, 0.0, -0.15018},
        {kNotch, 0.84982, -1.6824, 0.84982},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        const Section s = Run(row.type, 1000.0f, 3.0f);
        EXPECT_NEAR(s.a0, row.a0, FiveDigits(row.a0));
        if (row.a1 != 0) {
            EXPECT_NEAR(s.a1, row.a1, FiveDigits(row.a1));
        }
        EXPECT_NEAR(s.a2, row.a2, FiveDigits(row.a2));
        EXPECT_NEAR(s.b1, -1.6824, FiveDigits(1.6824));
        EXPECT_NEAR(s.b2, 0.69963, FiveDigits(0.69963));
        if (row.type == kLowPass || row.type == kHighPass || row.type == kNotch) {
            EXPECT_EQ(s.a0, s.a2);
        }
        if (row.type == kBandPass) {
            EXPECT_EQ(s.a1, 0.0f);
            EXPECT_EQ(s.a2, -s.a0);
        }
    }
    // The intermediates, read back: n from the notch, c from its -2cn,
    // alpha from the band-pass's alpha * n.
    const Section notch = Run(kNotch, 1000.0f, 3.0f);
    EXPECT_NEAR(notch.a0, 0.849816, 6e-7);
    EXPECT_NEAR(-notch.a1 / (2.0 * notch.a0), 0.989857, 6e-7);
    EXPECT_NEAR(Run(kBandPass, 1000.0f, 3.0f).a0 / notch.a0, 0.176725, 6e-7);
}

// The tables are part of the behaviour: exact trigonometry designs a
// measurably different low-pass.
TEST_F(Design, TableDesignDiffersFromExactTrigonometry) {
    const Biquad exact = ExactSection(kLowPass, 1000, 3, 44100);
    EXPECT_NEAR(exact.a0, 0.0043062, 1e-7);
    EXPECT_NEAR(exact.b1, -1.6827, 1e-4);
    EXPECT_NEAR(exact.b2, 0.69995, 1e-5);
    const Section table = Run(kLowPass, 1000.0f, 3.0f);
    EXPECT_GT(table.a0 - exact.a0, 3e-6);
    EXPECT_GT(table.b1 - exact.b1, 2e-4);
}

// At low frequencies the table cosine lies below cos w, which moves the
// centre upward.
TEST_F(Design, LowFrequenciesReadALowerCosine) {
    EXPECT_NEAR(NotchCosine(20.0f), 0.999984, 1.5e-6);
    EXPECT_NEAR(std::cos(2 * kPi * 20 / 44100), 0.999996, 1e-6);
}

TEST_F(Design, OutOfRangeArgumentsAreClamped) {
    struct Row {
        float frequency, bandwidth;    // given
        float asFrequency, asBandwidth;  // designed as
    };
    const Row rows[] = {
        {0.0f, 3.0f, 1e-6f, 3.0f},       {-5.0f, 3.0f, 1e-6f, 3.0f},
        {kNaN, 3.0f, 1e-6f, 3.0f},       {-kInf, 3.0f, 1e-6f, 3.0f},
        {22050.0f, 3.0f, 22049.0f, 3.0f}, {30000.0f, 3.0f, 22049.0f, 3.0f},
        {kInf, 3.0f, 22049.0f, 3.0f},    {1000.0f, 0.0f, 1000.0f, 1e-6f},
        {1000.0f, -1.0f, 1000.0f, 1e-6f}, {1000.0f, kNaN, 1000.0f, 1e-6f},
        {1000.0f, 25.0f, 1000.0f, 20.0f}, {1000.0f, kInf, 1000.0f, 20.0f},
    };
    for (std::int32_t type = kLowPass; type <= kNotch; ++type) {
        for (const Row& row : rows) {
            ExpectSameSection(Run(type, row.frequency, row.bandwidth),
                           Run(type, row.asFrequency, row.asBandwidth),
                           "type " + std::to_string(type) + " f " + std::to_string(row.frequency) +
                               " bw " + std::to_string(row.bandwidth));
        }
    }
    // 20 octaves themselves pass unchanged.
    const Section at20 = Run(kBandPass, 1000.0f, 20.0f);
    const Section at19 = Run(kBandPass, 1000.0f, 19.0f);
    EXPECT_NE(Bits(at20.a0), Bits(at19.a0));
}

TEST_F(Design, ExtremeClampedDesigns) {
    // 1e-6 Hz: cosine just below 1, alpha about 1.8e-10.
    EXPECT_NEAR(NotchCosine(0.0f), 0.9999963, 2e-7);
    const Section tiny = Run(kLowPass, 0.0f, 3.0f);
    EXPECT_LE(std::fabs(tiny.b2 - 1.0f), std::nextafter(1.0f, 2.0f) - 1.0f);
    EXPECT_NEAR(Run(kBandPass, 0.0f, 3.0f).a0, 1.8e-10, 0.1e-10);

    // 1e-6 octaves.
    const Section narrow = Run(kBandPass, 1000.0f, 0.0f);
    EXPECT_NEAR(narrow.a0, 4.946e-8, 0.001e-8);
    EXPECT_NEAR(narrow.b2, 0.99999988, 1e-8);

    // Near Nyquist a wide band drives alpha up to about 8.66e7.
    const Section wide = Run(kLowPass, 21000.0f, 3.0f);
    EXPECT_NEAR(wide.a0, 1.15e-8, 0.01e-8);
    EXPECT_NEAR(wide.b2, -1.0f, 1e-6);
}

// Past 85 the sinh argument is held: 19 and 20 octaves at 21000 Hz both
// want more and get the same section; 10 octaves stay below.
TEST_F(Design, SinhArgumentIsHeldAt85) {
    const Section at20 = Run(kLowPass, 21000.0f, 20.0f);
    ExpectSameSection(at20, Run(kLowPass, 21000.0f, 19.0f), "19 octaves");
    EXPECT_NE(Bits(at20.a0), Bits(Run(kLowPass, 21000.0f, 10.0f).a0));
    // alpha = s * sinh(85)
    const double c = NotchCosine(21000.0f);
    const double s = std::sqrt(1 - c * c);
    EXPECT_NEAR(at20.a0 / ((1 - c) / 2 / (s * sinhTable()[850])), 1.0, 0.01);
    EXPECT_TRUE(std::isnormal(at20.a0));
}

TEST_F(Design, CustomAndUnknownTypesKeepTheCoefficients) {
    for (std::int32_t type : {4, 5, 7, 65535, -1}) {
        ExpectSameSection(Run(type, 1000.0f, 3.0f), Sentinel(), "type " + std::to_string(type));
    }
}

// At the top of the band the cosine position passes the table's last entry:
// the cosine stays inside, close to -1, and every design stays stable.
TEST_F(Design, TopOfTheBandStaysInsideAndStable) {
    EXPECT_NEAR(NotchCosine(22049.0f), sineTable()[470], 1e-6);
    for (float f = 21900.0f; f <= 22050.0f; f += 7.0f) {
        const double c = NotchCosine(f);
        EXPECT_GE(c, -1.0) << f;
        EXPECT_LE(c, f >= 21963.0f ? -0.9999 : -0.999) << f;
        for (std::int32_t type = kLowPass; type <= kNotch; ++type) {
            const Section q = Run(type, f, 3.0f);
            EXPECT_LE(std::fabs(q.b2), 1.0f) << f << " type " << type;
            EXPECT_LE(std::fabs(q.b1), 1.0 + q.b2 + 1e-6) << f << " type " << type;
        }
    }
}

// Every rate above 2 Hz is designed for as given; whatever the arguments,
// the lookups stay inside their tables and the section is finite with
// |cosine| <= 1 and |b2| <= 1.
TEST_F(Design, OddRatesAndArgumentsGiveFiniteSections) {
    const float rates[] = {2.5f, 3.0f, 7.5f, 8000.0f, 192000.0f, 1e7f, 1e9f, 1e20f, 3e38f};
    for (float rate : rates) {
        const float nyquist = 0.5f * rate;
        const float frequencies[] = {-1.0f, 1e-6f,  1.0f,   1000.0f, nyquist * 0.5f,
                                     nyquist - 1.0f, nyquist, 1e30f,  kInf,    kNaN};
        for (float f : frequencies) {
            for (float bw : {1e-6f, 1.0f, 3.0f, 20.0f}) {
                for (std::int32_t type = kLowPass; type <= kNotch; ++type) {
                    const Section q = Run(type, f, bw, rate);
                    const std::string what = "rate " + std::to_string(rate) + " f " +
                                             std::to_string(f) + " bw " + std::to_string(bw) +
                                             " type " + std::to_string(type);
                    for (float v : {q.a0, q.a1, q.a2, q.b1, q.b2}) {
                        ASSERT_TRUE(std::isfinite(v)) << what;
                    }
                    ASSERT_LE(std::fabs(q.b2), 1.0f) << what;
                    if (type == kNotch) {
                        ASSERT_LE(std::fabs(q.a1 / (2.0 * q.a0)), 1.0) << what;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace filter_test
