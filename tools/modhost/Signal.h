// Built-in signals and ramps for audio input pins.
//
//   [PIN=]KIND[:ARGS][,level=VOLTS][,offset=VOLTS][,seed=N]
//     impulse          one sample of `level` at the first sample, 0 after
//     sine:HZ          level * sin(2 pi HZ t)
//     noise            uniform white noise in -level..level (seed: which noise)
//     sweep:HZ0:HZ1    logarithmic sine sweep from HZ0 to HZ1 over the render
//   level is the peak in volts (default 5 V, a sample of 0.5); offset is added.
//
//   PIN=FROM..TO[,lin|,exp][,T0..T1]
//     a ramp in volts from FROM (until T0) to TO (from T1 on), linear by
//     default or exponential (FROM and TO of one sign, not 0); the span
//     defaults to the whole render. Times as in SampleTime.h.
//
// Every signal is a pure function of the sample number, so it can be asked
// for any sample in any order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tools {

// Samples (volts / 10) by sample number from the render's start.
using SampleSource = std::function<float(std::int64_t sample)>;

struct SignalSpec {
    enum class Kind { Impulse, Sine, Noise, Sweep };
    Kind kind = Kind::Sine;
    std::optional<std::string> pin;  // the PIN= prefix, if given
    double frequency = 440.0;        // sine; sweep start
    double endFrequency = 0.0;       // sweep end
    double level = 5.0;              // peak volts
    double offset = 0.0;             // volts
    std::uint64_t seed = 1;          // noise
    // The extremes the signal reaches, in volts, for the pin's range check.
    double Lowest() const;
    double Highest() const;
    std::string Label() const;
};

// Throws an input error naming `option` for anything it cannot read, and for
// frequencies outside 0 < f < sampleRate / 2.
SignalSpec ParseSignal(const std::string& text, double sampleRate, const std::string& option);
// `frames` is the render's length (the sweep's span).
SampleSource MakeSignal(const SignalSpec& shape, double sampleRate, std::int64_t frames);

struct RampSpec {
    std::string pin;
    double from = 0.0, to = 0.0;  // volts
    bool exponential = false;
    std::int64_t start = 0, end = 0;  // samples; end > start
    std::string Label() const;
};

// `frames` is the default end of the span.
RampSpec ParseRamp(const std::string& text, double sampleRate, std::int64_t frames,
                   const std::string& option);
SampleSource MakeRamp(const RampSpec& shape);
// The ramp's value in volts at `sample`.
double RampVolts(const RampSpec& shape, std::int64_t sample);

}  // namespace tools
