// The frequency response of a plug-in at given settings, as modhost's
// options name them: the measuring itself is the host's (host/Response.h),
// which every host that shows a response shares.
#pragma once

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "host/Plugin.h"
#include "host/Response.h"
#include "tools/modhost/PinTable.h"
#include "tools/modhost/PinValue.h"

namespace tools {

using host::LogFrequencies;
using host::MagnitudeDb;
using host::PhaseDegrees;
using host::ResponseMethod;
using host::UnwrappedPhaseDegrees;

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
// module makes no instance or cannot be measured (host::ResponseError).
std::vector<std::complex<double>> MeasureResponse(const host::Plugin& plugin, const PinTable& pins,
                                                  const ResponseRequest& request);

}  // namespace tools
