// The control form as a workstation drives it: values far outside a control's
// range (NaN among them) leave the output finite and it recovers once the
// control is back; and a jump of the centre frequency glides, making less of
// a click above the passband than the same jump as a step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tests/lv2/wrapper/Lv2Host.h"

namespace lv2_test {
namespace {

using lv2::Form;

constexpr double kRate = 44100.0;
constexpr std::uint32_t kRun = 256;
// Tavrel's ports.
constexpr std::uint32_t kInput = 0, kCentre = 1, kBandwidth = 2, kType = 3, kOutput = 9,
                        kStages = 11;

struct Runner {
    Lv2Instance instance;
    std::mt19937 random{7};

    Runner(Form form) : instance(kTavrel, form, kRate) { instance.Activate(); }
    void Set(std::uint32_t port, float value) { *instance.Buffer(port) = value; }
    // `runs` runs of white noise of amplitude 0.5 in; the output appended to `out`.
    void Play(std::int32_t runs, std::vector<float>& out) {
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        for (std::int32_t r = 0; r < runs; ++r) {
            for (std::uint32_t n = 0; n < kRun; ++n) instance.Buffer(kInput)[n] = noise(random);
            instance.Run(kRun);
            out.insert(out.end(), instance.Buffer(kOutput), instance.Buffer(kOutput) + kRun);
        }
    }
};

float Peak(const std::vector<float>& samples, std::size_t from) {
    float peak = 0.0f;
    for (std::size_t n = from; n < samples.size(); ++n)
        peak = std::max(peak, std::fabs(samples[n]));
    return peak;
}

bool AllFinite(const std::vector<float>& samples) {
    for (float sample : samples) {
        if (!std::isfinite(sample)) return false;
    }
    return true;
}

// What the control form makes of a value a host wrote: NaN is the port's
// default, anything else the nearest value of its range.
float Within(const lv2::Port& port, float value) {
    if (std::isnan(value)) return static_cast<float>(port.defaultValue);
    return static_cast<float>(
        std::clamp(static_cast<double>(value), port.range->low, port.range->high));
}

// Ordinary settings, then `value` on `port` for about a second, then
// ordinary again for another.
std::vector<float> Render(std::uint32_t port, float value, std::int32_t type, float stages) {
    Runner runner(Form::Control);
    runner.Set(kType, static_cast<float>(type));
    runner.Set(kStages, stages);
    runner.Set(kCentre, 1000.0f);
    runner.Set(kBandwidth, 2.0f);
    std::vector<float> out;
    runner.Play(20, out);
    runner.Set(port, value);
    runner.Play(170, out);
    runner.Set(kCentre, 1000.0f);
    runner.Set(kBandwidth, 2.0f);
    runner.Play(170, out);
    return out;
}

TEST(ControlForm, HostileValuesLeaveTheOutputFiniteAndItRecovers) {
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {std::nanf(""), inf,     -inf,   0.0f, -5.0f, 1e30f,
                            -1e30f,        FLT_MAX, 1e-40f, 1e6f, 0.001f};
    const std::vector<lv2::Port> ports = Ports(kTavrel, Form::Control);
    for (const std::uint32_t port : {kCentre, kBandwidth}) {
        for (std::int32_t type = 0; type < 4; ++type) {
            for (const float stages : {2.0f, 8.0f}) {
                for (const float value : values) {
                    SCOPED_TRACE("port " + std::to_string(port) + " type " + std::to_string(type) +
                                 " stages " + std::to_string(stages) + " value " +
                                 std::to_string(value));
                    const std::vector<float> out = Render(port, value, type, stages);
                    ASSERT_TRUE(AllFinite(out));
                    // The module heard the value brought into range, no more.
                    EXPECT_EQ(out, Render(port, Within(ports[port], value), type, stages));
                    // Recovered: no louder than the filter makes noise at the
                    // ordinary setting (under +10 dB), and not stuck silent.
                    const float peak = Peak(out, out.size() - 170 * kRun + 44100 / 4);
                    EXPECT_LT(peak, 0.5f * 3.2f);
                    EXPECT_GT(peak, 0.0f);
                }
            }
        }
    }
}

// Energy of the second difference, which passes what lies far above a
// low-pass's band and little of it.
double ClickEnergy(const std::vector<float>& out, std::size_t from, std::size_t to) {
    double energy = 0.0;
    for (std::size_t n = from + 2; n < to; ++n) {
        const double d = static_cast<double>(out[n]) - 2.0 * out[n - 1] + out[n - 2];
        energy += d * d;
    }
    return energy;
}

// A low-pass over a low sine, its centre jumped from 300 Hz to 3 kHz: the
// control form glides there; a CV port (for modular hosts, as they send it)
// steps.
TEST(ControlForm, ACentreJumpGlidesWithLessOfAClickThanAStep) {
    const std::uint32_t before = 40 * kRun, after = 40 * kRun;
    auto render = [&](Form form) {
        Lv2Instance instance(kTavrel, form, kRate);
        instance.Activate();
        *instance.Buffer(kType) = 0.0f;
        *instance.Buffer(kStages) = 4.0f;
        std::vector<float> out;
        for (std::uint32_t start = 0; start < before + after; start += kRun) {
            for (std::uint32_t n = 0; n < kRun; ++n) {
                instance.Buffer(kInput)[n] =
                    static_cast<float>(0.5 * std::sin(2.0 * M_PI * 100.0 * (start + n) / kRate));
            }
            const float centre = start < before ? 300.0f : 3000.0f;
            if (form == Form::Control) {
                *instance.Buffer(kCentre) = centre;
                *instance.Buffer(kBandwidth) = 2.0f;
            } else {
                std::fill_n(instance.Buffer(kCentre), kRun, centre);
                std::fill_n(instance.Buffer(kBandwidth), kRun, 2.0f);
            }
            instance.Run(kRun);
            out.insert(out.end(), instance.Buffer(kOutput), instance.Buffer(kOutput) + kRun);
        }
        return out;
    };
    const std::vector<float> glided = render(Form::Control);
    const std::vector<float> stepped = render(Form::Cv);
    // Around the jump: from just before it to well after the glide.
    const double glide = ClickEnergy(glided, before - 64, before + 4096);
    const double step = ClickEnergy(stepped, before - 64, before + 4096);
    std::printf(
        "click energy above the band after a centre jump: step %.3g, glide %.3g (%.1f dB)\n", step,
        glide, 10.0 * std::log10(glide / step));
    EXPECT_LT(glide, step);
    // Settled, both forms play the same filter.
    EXPECT_NEAR(Peak(glided, glided.size() - 2048), Peak(stepped, stepped.size() - 2048), 1e-3);
}

}  // namespace
}  // namespace lv2_test
