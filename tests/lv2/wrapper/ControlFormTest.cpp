// The control form as a workstation drives it: narrow bandwidths resonate as
// the module does, and even the narrowest cannot overflow at any centre or
// rate; values far outside a control's range (NaN among them) leave the
// output finite and it recovers once the control is back; and a jump of the
// centre frequency glides, making less of a click above the passband than
// the same jump as a step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <random>
#include <utility>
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

// A feed of one impulse of full scale (a sample of 1.0) and silence after,
// `runs` runs of `frames`, every control at its default but for `settings`
// (port, value), which hold from the first run on, so nothing glides.
Feed ImpulseFeed(const std::vector<lv2::Port>& ports,
                 const std::vector<std::pair<std::uint32_t, float>>& settings, std::int32_t runs,
                 std::uint32_t frames) {
    RunFeed run{frames, std::vector<float>(ports.size(), 0.0f),
                std::vector<std::int32_t>(ports.size(), 0)};
    for (const lv2::Port& port : ports) {
        const auto k = static_cast<std::size_t>(port.pin);
        run.values[k] = static_cast<float>(port.defaultValue);
        run.choices[k] = static_cast<std::int32_t>(port.defaultValue);
    }
    for (const auto& [port, value] : settings) {
        run.values[port] = value;
        run.choices[port] = static_cast<std::int32_t>(value);
    }
    Feed feed;
    feed.runs.assign(static_cast<std::size_t>(runs), run);
    feed.streams.resize(ports.size());
    feed.streams[kInput].assign(feed.Frames(), 0.0f);
    feed.streams[kInput][0] = 1.0f;
    return feed;
}

// The magnitude in dB of the Fourier sum of the impulse response `h` at `hz`.
double GainDb(const std::vector<float>& h, double hz, double rate) {
    const std::complex<double> turn = std::polar(1.0, -2.0 * M_PI * hz / rate);
    std::complex<double> at = 1.0, sum = 0.0;
    for (float sample : h) {
        sum += static_cast<double>(sample) * at;
        at *= turn;
    }
    return 20.0 * std::log10(std::abs(sum));
}

// The largest gain between 20 Hz and 2 kHz: the best of a 1 Hz grid,
// refined to 0.01 Hz around it.
double PeakGainDb(const std::vector<float>& h, double rate) {
    double best = 20.0, peak = GainDb(h, best, rate);
    for (double hz = 21.0; hz <= 2000.0; hz += 1.0) {
        const double gain = GainDb(h, hz, rate);
        if (gain > peak) {
            best = hz;
            peak = gain;
        }
    }
    for (double hz = best - 1.0; hz <= best + 1.0; hz += 0.01)
        peak = std::max(peak, GainDb(h, hz, rate));
    return peak;
}

// The low-pass at 1 kHz over the control form's bandwidths, against the
// module's peaks as `modhost response` measures them (docs/lv2.md,
// "Ports").
struct Resonance {
    float bandwidth;  // octaves
    float stages;
    double peakDb;
};
const Resonance kResonances[] = {
    {0.1f, 8.0f, 185.19},  // the loudest the control form reaches at 1 kHz
    {0.3f, 2.0f, 27.29},   // a resonance a musician hears: above +20 dB
    {0.3f, 8.0f, 109.17}, {0.5f, 4.0f, 37.05}, {1.5f, 2.0f, 1.55},
};

TEST(ControlForm, NarrowBandwidthsResonateAsTheModuleDoes) {
    const std::vector<lv2::Port> ports = Ports(kTavrel, Form::Control);
    for (const Resonance& c : kResonances) {
        SCOPED_TRACE(std::to_string(c.bandwidth) + " octave, " + std::to_string(c.stages) +
                     " stages");
        // 16384 samples: the slowest here (8 stages at 0.1 octave, each with
        // a time constant of about 200 samples) dies away long before.
        const Feed feed = ImpulseFeed(
            ports,
            {{kType, 0.0f}, {kCentre, 1000.0f}, {kBandwidth, c.bandwidth}, {kStages, c.stages}}, 16,
            1024);
        Lv2Instance instance(kTavrel, Form::Control, kRate);
        ASSERT_TRUE(instance.made());
        instance.Activate();
        const Outputs outputs = RunPlugin(instance, feed);
        ASSERT_TRUE(SameOutputs(outputs, Emulate(kTavrel, Form::Control, kRate, feed)));
        EXPECT_NEAR(PeakGainDb(outputs[kOutput], kRate), c.peakDb, 0.02);
    }
}

// At 0.1 octave and 8 stages every design, at both ends of the centre's
// range and at the lowest and highest rates, has an impulse response that
// stays finite and dies away, and the sum of its magnitudes, the most any
// signal of full scale can make of it, stays below the largest float.
TEST(ControlForm, TheNarrowestBandwidthCannotOverflowAtAnyCentreOrRate) {
    constexpr std::uint32_t kLongRun = Lv2Instance::kMaxRun;
    for (const double rate : {44100.0, 192000.0}) {
        for (const float centre : {20.0f, 20000.0f}) {
            for (std::int32_t type = 0; type < 4; ++type) {
                SCOPED_TRACE(std::to_string(rate) + " Hz, centre " + std::to_string(centre) +
                             " Hz, type " + std::to_string(type));
                Lv2Instance instance(kTavrel, Form::Control, rate);
                ASSERT_TRUE(instance.made());
                instance.Activate();
                *instance.Buffer(kType) = static_cast<float>(type);
                *instance.Buffer(kCentre) = centre;
                *instance.Buffer(kBandwidth) = 0.1f;
                *instance.Buffer(kStages) = 8.0f;
                float* const in = instance.Buffer(kInput);
                std::fill_n(in, kLongRun, 0.0f);
                in[0] = 1.0f;
                double sum = 0.0, largest = 0.0, last = 0.0;
                std::uint32_t frames = 0;
                // Until a run's largest sample is 200 dB below the largest
                // yet: 20 Hz at 192 kHz takes about 2 million samples.
                do {
                    instance.Run(kLongRun);
                    in[0] = 0.0f;
                    last = 0.0;
                    for (std::uint32_t n = 0; n < kLongRun; ++n) {
                        const double sample = instance.Buffer(kOutput)[n];
                        ASSERT_TRUE(std::isfinite(sample)) << "sample " << frames + n;
                        sum += std::fabs(sample);
                        last = std::max(last, std::fabs(sample));
                    }
                    largest = std::max(largest, last);
                    frames += kLongRun;
                } while (last > 1e-10 * largest && frames < 8'000'000);
                ASSERT_GT(largest, 0.0);
                EXPECT_LE(last, 1e-10 * largest) << "still ringing after " << frames << " samples";
                std::printf(
                    "%6.0f Hz, centre %5.0f Hz, type %d: sum of the impulse response "
                    "%+.1f dB, %.0f dB below the largest float; %u samples\n",
                    rate, static_cast<double>(centre), type, 20.0 * std::log10(sum),
                    20.0 * std::log10(FLT_MAX / sum), frames);
                EXPECT_LT(sum, FLT_MAX);
            }
        }
    }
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
