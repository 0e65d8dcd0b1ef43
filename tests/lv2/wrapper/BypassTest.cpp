// The control forms' bypass switch, on, off and on again while a sine plays:
// no step in the output larger than the largest step of the signal itself
// (the input, or the module's output), the input itself once faded out, and,
// faded back in, the very samples of an instance that was never bypassed
// (the module ran on meanwhile).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lv2/Wrapper.h"
#include "tests/lv2/wrapper/Lv2Host.h"

namespace lv2_test {
namespace {

using lv2::Form;
using lv2::PortKind;

constexpr double kRate = 44100.0;

struct BypassCase {
    const char* name;
    const Module* module;
    Form form;
    std::uint32_t run;  // samples per run
    // Control ports set from the start (by port index).
    std::vector<std::pair<std::uint32_t, float>> settings;
};

// Tavrel: a resonant low-pass well below the sine, so the processed and the
// dry signals differ; Sarnic: a threshold that cuts most of the sine.
const BypassCase kCases[] = {
    {"Tavrel, runs of 64", &kTavrel, Form::Control, 64, {{1, 300.0f}, {2, 0.5f}, {11, 4.0f}}},
    {"Tavrel, runs of 1000", &kTavrel, Form::Control, 1000, {{1, 300.0f}, {2, 0.5f}}},
    {"Tavrel stereo, runs of 256", &kTavrel, Form::Stereo, 256, {{1, 2000.0f}, {3, 1.0f}}},
    {"Sarnic, runs of 128", &kSarnic, Form::Control, 128, {{1, 0.3f}}},
    {"Sarnic stereo, runs of 37", &kSarnic, Form::Stereo, 37, {{1, -0.1f}}},
};

float LargestStep(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    float largest = 0.0f;
    for (std::size_t n = std::max<std::size_t>(from, 1); n < to; ++n) {
        largest = std::max(largest, std::fabs(samples[n] - samples[n - 1]));
    }
    return largest;
}

// `runs` runs of a sine (another on each input) through a fresh instance,
// the bypass switch set as `enabled` says for each run; the outputs, by port.
Outputs Play(const BypassCase& c, std::int32_t runs, const std::vector<float>& enabled,
             std::vector<std::vector<float>>& inputs) {
    Lv2Instance instance(*c.module, c.form, kRate);
    EXPECT_TRUE(instance.made());
    instance.Activate();
    const std::vector<lv2::Port>& ports = instance.ports();
    for (const auto& [port, value] : c.settings) *instance.Buffer(port) = value;
    Outputs outputs(ports.size());
    inputs.assign(ports.size(), {});
    for (std::int32_t r = 0; r < runs; ++r) {
        double hz = 1000.0;
        for (const lv2::Port& port : ports) {
            float* buffer = instance.Buffer(static_cast<std::uint32_t>(port.pin));
            if (port.kind == PortKind::Enabled) *buffer = enabled[static_cast<std::size_t>(r)];
            if (port.kind != PortKind::AudioIn) continue;
            for (std::uint32_t n = 0; n < c.run; ++n) {
                const double t = static_cast<double>(r * c.run + n) / kRate;
                buffer[n] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * hz * t));
            }
            inputs[static_cast<std::size_t>(port.pin)].insert(
                inputs[static_cast<std::size_t>(port.pin)].end(), buffer, buffer + c.run);
            hz *= 1.5;
        }
        instance.Run(c.run);
        for (const lv2::Port& port : ports) {
            if (port.kind != PortKind::AudioOut) continue;
            const float* buffer = instance.Buffer(static_cast<std::uint32_t>(port.pin));
            outputs[static_cast<std::size_t>(port.pin)].insert(
                outputs[static_cast<std::size_t>(port.pin)].end(), buffer, buffer + c.run);
        }
    }
    return outputs;
}

TEST(Bypass, OnOffOnFadesWithoutAStepAndPassesTheInputOnceFaded) {
    const auto fade = static_cast<std::size_t>(lv2::Wrapper::kFadeSeconds * kRate + 0.5);
    for (const BypassCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // About 0.1 s on, 0.1 s off, 0.1 s on.
        const auto third = static_cast<std::int32_t>(4410 / c.run + 1);
        std::vector<float> onOffOn(static_cast<std::size_t>(3 * third), 1.0f);
        std::fill_n(onOffOn.begin() + third, third, 0.0f);
        const std::vector<float> alwaysOn(onOffOn.size(), 1.0f);
        std::vector<std::vector<float>> inputs, sameInputs;
        const Outputs switched = Play(c, 3 * third, onOffOn, inputs);
        const Outputs processed = Play(c, 3 * third, alwaysOn, sameInputs);
        const std::size_t off = static_cast<std::size_t>(third) * c.run;
        const std::size_t on = 2 * off;
        const std::vector<lv2::Port> ports = Ports(*c.module, c.form);
        std::int32_t outputs = 0;
        for (const lv2::Port& port : ports) {
            if (port.kind != PortKind::AudioOut) continue;
            ++outputs;
            SCOPED_TRACE(port.symbol);
            const std::vector<float>& out = switched[static_cast<std::size_t>(port.pin)];
            const std::vector<float>& wet = processed[static_cast<std::size_t>(port.pin)];
            // The stereo form's second output fades to its second input.
            std::size_t dryPort = 0;
            for (const lv2::Port& input : ports) {
                if (input.kind == PortKind::AudioIn &&
                    (input.mirrors >= 0) == (port.mirrors >= 0)) {
                    dryPort = static_cast<std::size_t>(input.pin);
                }
            }
            const std::vector<float>& dry = inputs[dryPort];
            ASSERT_EQ(out.size(), dry.size());
            const float own =
                std::max(LargestStep(dry, 0, dry.size()), LargestStep(wet, 0, wet.size()));
            EXPECT_LE(LargestStep(out, 1, out.size()), own);
            for (std::size_t n = 0; n < out.size(); ++n) {
                if (n < off || n >= on + fade) {
                    ASSERT_EQ(out[n], wet[n]) << "sample " << n << ", played";
                } else if (n >= off + fade && n < on) {
                    ASSERT_EQ(out[n], dry[n]) << "sample " << n << ", bypassed";
                }
            }
        }
        EXPECT_EQ(outputs, c.form == Form::Stereo ? 2 : 1);
    }
}

}  // namespace
}  // namespace lv2_test
