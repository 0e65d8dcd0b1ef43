#include "tools/lv2sweep/SweepMeasure.h"

#include <algorithm>
#include <cmath>

namespace lv2sweep {
namespace {

// The energy within `notchHz` around `sineHz` of one frame: its Fourier bins
// there, by Goertzel's recurrence, counted twice (a real signal's negative
// frequencies) and scaled by Parseval's theorem.
double EnergyInNotch(const float* frame, std::size_t size, const Sweep& sweep) {
    const double binHz = sweep.sampleRate / static_cast<double>(size);
    const auto low =
        static_cast<std::int64_t>(std::ceil((sweep.sineHz - sweep.notchHz / 2) / binHz));
    const auto high =
        static_cast<std::int64_t>(std::floor((sweep.sineHz + sweep.notchHz / 2) / binHz));
    double energy = 0.0;
    for (std::int64_t k = std::max<std::int64_t>(low, 1); k <= high; ++k) {
        const double w = 2.0 * M_PI * static_cast<double>(k) / static_cast<double>(size);
        const double c = 2.0 * std::cos(w);
        double s1 = 0.0, s2 = 0.0;
        for (std::size_t n = 0; n < size; ++n) {
            const double s0 = frame[n] + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - c * s1 * s2;  // |X_k|^2
        energy += 2.0 * power / static_cast<double>(size);
    }
    return energy;
}

}  // namespace

double SweepValue(const Sweep& sweep, double at) {
    return sweep.from * std::pow(static_cast<double>(sweep.to) / sweep.from, at);
}

double Decibels(double a, double b) { return 10.0 * std::log10(a / b); }

std::optional<double> EnergyBeside(const LV2_Descriptor& descriptor, const Sweep& sweep,
                                   std::uint32_t block) {
    LV2_Handle instance = descriptor.instantiate(&descriptor, sweep.sampleRate, "", nullptr);
    if (instance == nullptr) return std::nullopt;
    const auto total = static_cast<std::size_t>(sweep.seconds * sweep.sampleRate);
    std::vector<float> controls(sweep.portCount, 0.0f);
    for (const auto& [port, value] : sweep.settings) controls.at(port) = value;
    for (std::uint32_t port = 0; port < sweep.portCount; ++port) {
        descriptor.connect_port(instance, port, &controls[port]);
    }
    std::vector<float> input(total), output(total);
    for (std::size_t n = 0; n < total; ++n) {
        input[n] = static_cast<float>(
            sweep.sineAmplitude *
            std::sin(2.0 * M_PI * sweep.sineHz * static_cast<double>(n) / sweep.sampleRate));
    }
    descriptor.activate(instance);
    for (std::size_t start = 0; start < total; start += block) {
        const auto frames = static_cast<std::uint32_t>(std::min<std::size_t>(block, total - start));
        controls[sweep.control] = static_cast<float>(
            SweepValue(sweep, static_cast<double>(start) / static_cast<double>(total)));
        descriptor.connect_port(instance, sweep.input, input.data() + start);
        descriptor.connect_port(instance, sweep.output, output.data() + start);
        descriptor.run(instance, frames);
    }
    descriptor.deactivate(instance);
    descriptor.cleanup(instance);

    // Frames of a second, half a frame apart, each weighed by a window whose
    // side lobes lie 92 dB down: the sine's own slow rise and fall through
    // the sweep stays within a few bins of it, and the sine's start and the
    // sweep's end, where the window is all but 0, add nothing.
    const auto frame = static_cast<std::size_t>(std::lround(sweep.sampleRate));
    std::vector<float> window(frame), weighed(frame);
    for (std::size_t n = 0; n < frame; ++n) {
        const double x = 2.0 * M_PI * static_cast<double>(n) / static_cast<double>(frame);
        window[n] = static_cast<float>(0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) -
                                       0.01168 * std::cos(3 * x));
    }
    double beside = 0.0;
    for (std::size_t start = 0; start + frame <= total; start += frame / 2) {
        double energy = 0.0;
        for (std::size_t n = 0; n < frame; ++n) {
            weighed[n] = output[start + n] * window[n];
            energy += static_cast<double>(weighed[n]) * weighed[n];
        }
        beside += energy - EnergyInNotch(weighed.data(), frame, sweep);
    }
    return beside;
}

}  // namespace lv2sweep
