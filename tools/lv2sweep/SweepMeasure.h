// How much a plug-in's control, swept while a sine plays through it, puts
// beside the sine: the energy of the output outside a narrow notch around the
// sine's frequency. Set once per run of `block` samples, as workstations
// automate, a control that the plug-in follows in steps adds the steps'
// transients and sidebands there; set at every sample (block 1) it adds only
// what the sweep itself does. Their ratio tells how much zipper the
// block-by-block automation leaves.
#pragma once

#include <lv2/core/lv2.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace lv2sweep {

struct Sweep {
    std::uint32_t portCount = 0;   // every port is connected
    std::uint32_t input = 0;       // audio in: the sine
    std::uint32_t output = 0;      // audio out: measured
    std::uint32_t control = 0;     // the control swept
    float from = 0.0f, to = 0.0f;  // its values at the start and the end, both above 0
    // Held through the sweep: (port, value); every other control port 0.
    std::vector<std::pair<std::uint32_t, float>> settings;
    double seconds = 8.0;
    double sampleRate = 44100.0;
    double sineHz = 1000.0;
    double sineAmplitude = 0.5;
    double notchHz = 100.0;  // the notch's width, centred on the sine
};

// The control's value `at` (0 to 1) through the sweep: even steps in ratio,
// as a knob with a logarithmic scale moves.
double SweepValue(const Sweep& sweep, double at);

// The output's energy beside the sine (sum of squares of the samples, less
// the part within the notch), with the control set at the start of every run
// of `block` samples to the sweep's value there. Measured in windowed
// frames of a second, whose Fourier bins lie 1 Hz apart, so that a sine on a
// whole number of hertz falls on one bin. Empty when the plug-in makes no
// instance.
std::optional<double> EnergyBeside(const LV2_Descriptor& descriptor, const Sweep& sweep,
                                   std::uint32_t block);

// 10 log10(a / b).
double Decibels(double a, double b);

}  // namespace lv2sweep
