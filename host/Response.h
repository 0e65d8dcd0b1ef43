// The frequency response of a module at given settings, measured through
// the module itself: H(f) = output / input at each frequency, with the
// measuring signal streaming into one audio input and every other input held
// at its setting from the first sample (host::Feeder's policy). Shared by
// every host that shows a response: modhost's response command and the LV2
// control form's picture.
//
//   Impulse: one impulse, the output recorded until it has died away (its
//   largest sample over the last stretch below 1e-9 of its peak), then the
//   Fourier sum of that record at each frequency. Exact for a linear module.
//   Sines: one steady sine per frequency, run until two stretches in a row
//   give the same amplitude and phase (least-squares fit with offset), for a
//   module whose response an impulse does not tell.
#pragma once

#include <complex>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/Driver.h"

namespace host {

class Feeder;

// A module that cannot be measured: it makes no instance, is not linear,
// gives non-finite samples or does not settle. The message names the module.
class ResponseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An input held at one value through a measurement: an audio pin at
// `sample`, any other input at `word`.
struct HeldInput {
    std::int32_t pin = 0;
    float sample = 0.0f;
    std::int32_t word = 0;
};

enum class ResponseMethod { Impulse, Sines };

// The instance a measurement runs, and the pins it feeds and reads.
struct MeasuredModule {
    std::string module;  // names the module in messages
    std::int32_t moduleIndex = 0;
    double sampleRate = 44100.0;
    std::int32_t blockSize = 1024;
    std::vector<HeldInput> settings;  // inputs not named start at their defaults
    std::int32_t input = 0;           // the audio pin the measuring signal streams into
    std::int32_t output = 0;          // the audio pin read
};

// An instance of `measured`, held at its settings, its input streaming.
// Throws ResponseError when the module makes none.
std::unique_ptr<Feeder> MeasuringInstance(const Entries& entries, const MeasuredModule& measured);

struct ResponseRequest : MeasuredModule {
    double level = 1.0;        // volts: the impulse's height, the sine's peak
    double maxSeconds = 60.0;  // longest run before giving up
    ResponseMethod method = ResponseMethod::Impulse;
    std::vector<double> frequencies;  // Hz, each above 0 and below half the sample rate
};

// H at each frequency, from instances of the module `entries` make. Throws
// ResponseError. [any thread but the audio thread: it allocates]
std::vector<std::complex<double>> MeasureResponse(const Entries& entries,
                                                  const ResponseRequest& request);

// `points` frequencies spaced evenly on a log scale from `low` to `high`, both included.
std::vector<double> LogFrequencies(double low, double high, std::int32_t points);

double MagnitudeDb(std::complex<double> h);  // -inf for 0
// Phase in degrees, in (-180, 180].
double PhaseDegrees(std::complex<double> h);
// Phases made continuous along the list, starting within (-180, 180]. Where
// the magnitude lies below `floorDb` the phase is only rounding noise: it is
// NaN there, and the points on either side are joined as if adjacent.
std::vector<double> UnwrappedPhaseDegrees(const std::vector<std::complex<double>>& h,
                                          double floorDb);

}  // namespace host
