// The frequency response of a plug-in at given settings, measured through
// the plug-in itself: H(f) = output / input at each frequency, with the
// measuring signal streaming into one audio input and every other input held
// at its setting (a one-off change, as the host sends a constant).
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
#include <string>
#include <vector>

#include "host/Plugin.h"
#include "tools/modhost/PinTable.h"
#include "tools/modhost/PinValue.h"

namespace tools {

enum class ResponseMethod { Impulse, Sines };

struct ResponseRequest {
    double sampleRate = 44100.0;
    std::int32_t blockSize = 1024;
    std::vector<PinAssignment> settings;
    const host::Pin* input = nullptr;  // carries the measuring signal
    const host::Pin* output = nullptr;
    double level = 1.0;        // volts: the impulse's height, the sine's peak
    double maxSeconds = 60.0;  // longest run before giving up
    ResponseMethod method = ResponseMethod::Impulse;
    std::vector<double> frequencies;  // Hz, each above 0 and below half the sample rate
};

// H at each frequency. Throws a CommandError (kExitModuleFailed) when the
// module makes no instance or its response does not settle within maxSeconds.
std::vector<std::complex<double>> MeasureResponse(const host::Plugin& plugin, const PinTable& pins,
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

}  // namespace tools
