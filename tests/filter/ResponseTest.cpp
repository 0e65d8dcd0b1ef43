// The measured magnitude response of the built plug-in, from its impulse
// response, against the cookbook section evaluated two ways: with the
// interpolated table values the filter is specified to use (tight), and with
// exact trigonometry (within the tables' own deviation).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Reference.h"
#include "TavrelPlugin.h"

namespace filter_test {
namespace {

constexpr double kRate = 44100;
constexpr std::int32_t kBlock = 1024;

// Linear interpolation between float-rounded samples of f(i * step).
template <class F>
double Interpolated(F f, double step, double position) {
    const double i = std::floor(position);
    const double lo = static_cast<float>(f(i * step));
    const double hi = static_cast<float>(f((i + 1) * step));
    return lo + (hi - lo) * (position - i);
}

// Against the table section the differences left come from single
// precision: the float cosine and the float coefficients (a0 + a1 + a2 of a
// high-pass is not exactly 0, say), which weigh most where the response is
// small. Above -60 dB: 2e-3 relative (0.017 dB, well under the tables' own
// deviation from exact trigonometry); below: 5e-6 absolute.
constexpr double kTableRelative = 2e-3;
constexpr double kTableAbsolute = 5e-6;
constexpr double kTableRelativeFloor = 1e-3;  // -60 dB
// Against exact trigonometry the measured response may deviate by what the
// table section deviates, and by little more.
constexpr double kExactSlackDb = 0.02;

// The cookbook section with sin, cos and sinh read from the tables as the
// filter reads them (in double, so only the table values differ from exact).
Biquad TableSection(int type, double frequency, double octaves) {
    const double w = frequency * 2 * kPi / kRate;
    const double s = Interpolated([](double x) { return std::sin(x); }, 0.01, w * 100);
    const double c = Interpolated([](double x) { return std::sin(x); }, 0.01, w * 100 + 157.0796356201171875);
    const double k = std::log(2.0) / 2 * octaves * w / s;
    const double h = Interpolated([](double x) { return std::sinh(x); }, 0.1, k * 10);
    return CookbookSection(type, s, c, h);
}

// The plug-in's impulse response in Hz/Octave mode.
std::vector<float> ImpulseResponse(int type, float frequency, float octaves, int stages,
                                   std::int32_t blocks) {
    std::unique_ptr<host::Instance> instance = StartTavrel(kBlock);
    instance->SetListValue(pin::kType, type);
    instance->SetListValue(pin::kStages, stages);
    instance->PinChange(pin::kInput, se_sdk::PIN_STATUS_STREAMING);
    instance->SetInputConstant(pin::kCenter, frequency / 10);
    instance->SetInputConstant(pin::kBandwidth, octaves / 10);
    instance->SetInputSignal(pin::kInput, [](std::uint32_t t) { return t == 0 ? 1.0f : 0.0f; });
    std::vector<float> response;
    for (std::int32_t b = 0; b < blocks; ++b) {
        instance->Process(kBlock);
        const std::vector<float> out = instance->ReadLast(pin::kOutput);
        response.insert(response.end(), out.begin(), out.end());
    }
    EXPECT_TRUE(instance->GuardsIntact());
    return response;
}

std::vector<double> Frequencies() {
    std::vector<double> f;
    for (double x = 30; x < 21000; x *= 1.17) f.push_back(x);
    return f;
}

struct Case {
    const char* name;
    int type;
    float frequency, octaves;
    int stages;
};

class Response : public ::testing::TestWithParam<Case> {};

TEST_P(Response, MatchesTheTableSectionAndExactTrigonometry) {
    const Case& c = GetParam();
    const std::vector<float> h = ImpulseResponse(c.type, c.frequency, c.octaves, c.stages, 24);
    // The response has died away: what was cut off cannot matter.
    for (std::size_t n = h.size() - 64; n < h.size(); ++n) ASSERT_LT(std::fabs(h[n]), 1e-9f);

    const Biquad table = TableSection(c.type, c.frequency, c.octaves);
    const Biquad exact = ExactSection(c.type, c.frequency, c.octaves, kRate);
    double worstTable = 0, worstExact = 0;
    for (double f : Frequencies()) {
        const double w = 2 * kPi * f / kRate;
        const double linear = MeasuredMagnitude(h, w);
        const double linearTable = Magnitude(table, w, c.stages);
        if (linearTable > kTableRelativeFloor) {
            EXPECT_NEAR(linear, linearTable, kTableRelative * linearTable) << f << " Hz";
            worstTable = std::max(worstTable, std::fabs(linear - linearTable) / linearTable);
        } else {
            EXPECT_NEAR(linear, linearTable, kTableAbsolute) << f << " Hz";
        }

        const double measured = Decibels(linear);
        const double viaTable = Decibels(linearTable);
        const double viaExact = Decibels(Magnitude(exact, w, c.stages));
        if (viaExact > -60) {
            const double explained = std::fabs(viaTable - viaExact);
            EXPECT_NEAR(measured, viaExact, explained + kExactSlackDb) << f << " Hz";
            worstExact = std::max(worstExact, std::fabs(measured - viaExact));
        }
    }
    RecordProperty("worst_table_relative", std::to_string(worstTable));
    RecordProperty("worst_exact_db", std::to_string(worstExact));
}

INSTANTIATE_TEST_SUITE_P(
    Designs, Response,
    ::testing::Values(Case{"LowPass1k3oct", 0, 1000, 3, 2},
                      Case{"HighPass1k3oct", 1, 1000, 3, 2},
                      Case{"BandPass1k1oct", 2, 1000, 1, 4},
                      Case{"Notch5k1oct", 3, 5000, 1, 2},
                      Case{"LowPass8kResonant", 0, 8000, 0.5f, 3},
                      Case{"HighPass300Hz", 1, 300, 2, 2}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Low centre frequencies move upward: the table cosine at 20 Hz is that of
// about 40 Hz, where the band-pass then peaks at 0 dB.
TEST(Response, LowCentreFrequenciesMoveUpward) {
    const std::vector<float> h = ImpulseResponse(2, 20, 3, 2, 24);
    const double peak = std::acos(0.999984) * kRate / (2 * kPi);
    EXPECT_NEAR(peak, 39.7, 0.3);
    EXPECT_NEAR(Decibels(MeasuredMagnitude(h, 2 * kPi * peak / kRate)), 0.0, 0.01);
    EXPECT_LT(Decibels(MeasuredMagnitude(h, 2 * kPi * 20 / kRate)), -1.0);
    const Biquad exact = ExactSection(2, 20, 3, kRate);
    EXPECT_NEAR(Decibels(Magnitude(exact, 2 * kPi * 20 / kRate, 2)), 0.0, 1e-9);
}

}  // namespace
}  // namespace filter_test
