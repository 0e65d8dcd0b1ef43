#include "tools/modhost/Response.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tools/modhost/CommandError.h"
#include "tools/modhost/ParseText.h"
#include "tools/modhost/Renderer.h"
#include "tools/modhost/Signal.h"

namespace tools {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDecayed = 1e-9;  // tail peak relative to the response's peak
// Change of H between two stretches that counts as settled: relative, or
// absolute below where single-precision rounding in the module leaves noise.
constexpr double kSettled = 1e-6;
constexpr double kSettledFloor = 1e-7;  // -140 dB
constexpr std::int64_t kTailFrames = 4096;

RenderPlan PlanFor(const ResponseRequest& request, SampleSource signal, std::int64_t frames) {
    RenderPlan plan;
    plan.sampleRate = request.sampleRate;
    plan.blockSize = request.blockSize;
    plan.frames = frames;
    for (const PinAssignment& setting : request.settings) {
        PinFeed feed;
        feed.pin = setting.pin;
        feed.value = setting.value;
        plan.feeds.push_back(feed);
    }
    PinFeed measuring;
    measuring.pin = request.input;
    measuring.streaming = true;
    measuring.stream = std::move(signal);
    plan.feeds.push_back(measuring);
    return plan;
}

std::size_t OutputSlot(const Renderer& renderer, const PinRef* output) {
    const auto& outputs = renderer.outputs();
    return static_cast<std::size_t>(std::find(outputs.begin(), outputs.end(), output) -
                                    outputs.begin());
}

std::int64_t MaxFrames(const ResponseRequest& request) {
    return static_cast<std::int64_t>(request.maxSeconds * request.sampleRate);
}

std::vector<double> ImpulseResponse(const host::Plugin& plugin, const PinTable& pins,
                                    const ResponseRequest& request) {
    SignalSpec impulse;
    impulse.kind = SignalSpec::Kind::Impulse;
    impulse.level = request.level;
    const std::int64_t limit = MaxFrames(request);
    Renderer renderer(plugin, pins,
                      PlanFor(request, MakeSignal(impulse, request.sampleRate, limit), limit));
    const std::size_t slot = OutputSlot(renderer, request.output);
    const double height = VoltsToSample(request.level);
    std::vector<double> h;
    double peak = 0.0;
    while (const std::int32_t frames = renderer.Next()) {
        for (float s : renderer.Output(slot)) {
            h.push_back(static_cast<double>(s) / height);
            peak = std::max(peak, std::fabs(h.back()));
        }
        if (static_cast<std::int64_t>(h.size()) < kTailFrames) continue;
        double tail = 0.0;
        for (std::size_t n = h.size() - kTailFrames; n < h.size(); ++n)
            tail = std::max(tail, std::fabs(h[n]));
        if (tail <= kDecayed * peak || peak == 0.0) return h;
    }
    throw CommandError(kExitModuleFailed,
                       "the impulse response of " + pins.module() + " did not die away within " +
                           FormatNumber(request.maxSeconds) + " s (is the filter unstable?)");
}

// Fourier sum of h at angular frequency w, with the rotation kept on the unit
// circle by recomputing it exactly every few thousand samples.
std::complex<double> FourierSum(const std::vector<double>& h, double w) {
    constexpr std::size_t kExactEvery = 4096;
    std::complex<double> sum = 0.0;
    const std::complex<double> step = std::polar(1.0, -w);
    std::complex<double> rotation = 1.0;
    for (std::size_t n = 0; n < h.size(); ++n) {
        if (n % kExactEvery == 0) rotation = std::polar(1.0, -w * static_cast<double>(n));
        sum += h[n] * rotation;
        rotation *= step;
    }
    return sum;
}

// Least-squares fit of y = a sin(w n) + b cos(w n) + c over the stretch
// starting at sample `first`; answers (a + ib), the output's phasor against
// a sine input of phase 0 at sample 0.
std::complex<double> FitSine(const std::vector<float>& y, std::int64_t first, double w) {
    double m[3][4] = {};
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double phase = w * static_cast<double>(first + static_cast<std::int64_t>(i));
        const double basis[3] = {std::sin(phase), std::cos(phase), 1.0};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) m[r][c] += basis[r] * basis[c];
            m[r][3] += basis[r] * static_cast<double>(y[i]);
        }
    }
    for (int p = 0; p < 3; ++p) {  // Gauss-Jordan; the normal matrix is positive definite
        for (int r = 0; r < 3; ++r) {
            if (r == p) continue;
            const double f = m[r][p] / m[p][p];
            for (int c = p; c < 4; ++c) m[r][c] -= f * m[p][c];
        }
    }
    return {m[0][3] / m[0][0], m[1][3] / m[1][1]};
}

std::complex<double> SineResponse(const host::Plugin& plugin, const PinTable& pins,
                                  const ResponseRequest& request, double frequency) {
    SignalSpec sine;
    sine.kind = SignalSpec::Kind::Sine;
    sine.frequency = frequency;
    sine.level = request.level;
    const std::int64_t limit = MaxFrames(request);
    Renderer renderer(plugin, pins,
                      PlanFor(request, MakeSignal(sine, request.sampleRate, limit), limit));
    const std::size_t slot = OutputSlot(renderer, request.output);
    const double w = 2.0 * kPi * frequency / request.sampleRate;
    // A stretch of at least four cycles and a few thousand samples.
    const auto stretch =
        static_cast<std::size_t>(std::max(2048.0, std::ceil(4.0 * request.sampleRate / frequency)));
    const double amplitude = VoltsToSample(request.level);

    std::vector<float> y;
    std::int64_t first = 0;
    bool havePrevious = false;
    std::complex<double> previous;
    while (renderer.Next() != 0) {
        const std::vector<float>& block = renderer.Output(slot);
        y.insert(y.end(), block.begin(), block.end());
        while (y.size() >= stretch) {
            const std::vector<float> part(y.begin(),
                                          y.begin() + static_cast<std::ptrdiff_t>(stretch));
            const std::complex<double> h = FitSine(part, first, w) / amplitude;
            if (havePrevious && std::abs(h - previous) <= kSettled * std::abs(h) + kSettledFloor)
                return h;
            previous = h;
            havePrevious = true;
            y.erase(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(stretch));
            first += static_cast<std::int64_t>(stretch);
        }
    }
    throw CommandError(kExitModuleFailed,
                       "the response of " + pins.module() + " at " + FormatNumber(frequency) +
                           " Hz did not settle within " + FormatNumber(request.maxSeconds) + " s");
}

}  // namespace

std::vector<std::complex<double>> MeasureResponse(const host::Plugin& plugin, const PinTable& pins,
                                                  const ResponseRequest& request) {
    std::vector<std::complex<double>> response;
    if (request.method == ResponseMethod::Impulse) {
        const std::vector<double> h = ImpulseResponse(plugin, pins, request);
        for (double f : request.frequencies) {
            response.push_back(FourierSum(h, 2.0 * kPi * f / request.sampleRate));
        }
        return response;
    }
    for (double f : request.frequencies) response.push_back(SineResponse(plugin, pins, request, f));
    return response;
}

std::vector<double> LogFrequencies(double low, double high, std::int32_t points) {
    std::vector<double> frequencies;
    if (points == 1) return {low};
    const double ratio = std::log(high / low);
    for (std::int32_t i = 0; i < points; ++i) {
        frequencies.push_back(low * std::exp(ratio * i / (points - 1)));
    }
    frequencies.back() = high;
    return frequencies;
}

double MagnitudeDb(std::complex<double> h) {
    const double magnitude = std::abs(h);
    return magnitude > 0.0 ? 20.0 * std::log10(magnitude)
                           : -std::numeric_limits<double>::infinity();
}

double PhaseDegrees(std::complex<double> h) {
    const double degrees = std::arg(h) * 180.0 / kPi;
    return degrees <= -180.0 ? degrees + 360.0 : degrees;
}

std::vector<double> UnwrappedPhaseDegrees(const std::vector<std::complex<double>>& h,
                                          double floorDb) {
    std::vector<double> phases;
    bool started = false;
    double last = 0.0;
    for (const auto& value : h) {
        if (!(MagnitudeDb(value) >= floorDb)) {
            phases.push_back(std::numeric_limits<double>::quiet_NaN());
            continue;
        }
        double degrees = PhaseDegrees(value);
        if (started) degrees += 360.0 * std::round((last - degrees) / 360.0);
        started = true;
        last = degrees;
        phases.push_back(degrees);
    }
    return phases;
}

}  // namespace tools
