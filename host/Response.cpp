#include "host/Response.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>

#include "host/Feeder.h"

namespace host {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDecayed = 1e-9;  // tail peak relative to the response's peak
// Change of H between stretches that counts as settled: relative to H, or,
// below -140 dB, to the input. A filter computing in single precision keeps
// its output steady to about 1e-5 of itself, not better.
constexpr double kSettled = 1e-4;
constexpr double kSettledFloor = 1e-7;
// What is left after the fitted sine, relative to the input, above which the
// output of a settled module is no sine of the input's frequency (-60 dB):
// the module is not linear.
constexpr double kNonLinear = 1e-3;
constexpr std::int64_t kTailFrames = 4096;

std::string Shown(double value, int digits = 6) {
    std::ostringstream out;
    out.precision(digits);
    out << value;
    return out.str();
}

// An instance held at the request's settings, the measuring input streaming,
// run block by block.
class Measured {
public:
    Measured(const Entries& entries, const ResponseRequest& request)
        : m_request(request), m_feeder(MeasuringInstance(entries, request)) {}

    // The next block's output for the input `source` gives at each sample;
    // empty once maxSeconds are run.
    template <class Source>
    const std::vector<float>& Next(Source source) {
        const std::int64_t left = m_limit - m_done;
        const auto frames =
            static_cast<std::int32_t>(std::clamp<std::int64_t>(left, 0, m_request.blockSize));
        m_block.clear();
        if (frames == 0) return m_block;
        float* in = m_feeder->Buffer(m_request.input);
        for (std::int32_t i = 0; i < frames; ++i) in[i] = source(m_done + i);
        m_feeder->Run(frames);
        const float* out = m_feeder->Buffer(m_request.output);
        m_block.assign(out, out + frames);
        m_done += frames;
        return m_block;
    }

private:
    const ResponseRequest& m_request;
    std::unique_ptr<Feeder> m_feeder;
    std::int64_t m_limit = static_cast<std::int64_t>(m_request.maxSeconds * m_request.sampleRate);
    std::int64_t m_done = 0;
    std::vector<float> m_block;
};

std::vector<double> ImpulseResponse(const Entries& entries, const ResponseRequest& request,
                                    double sign) {
    const float positive = VoltsToSample(request.level);
    const float first = static_cast<float>(sign) * positive;
    const float rest = static_cast<float>(sign) * VoltsToSample(0.0);
    Measured measured(entries, request);
    const double height = sign * VoltsToSample(request.level);
    std::vector<double> h;
    double peak = 0.0;
    for (;;) {
        const std::vector<float>& block =
            measured.Next([&](std::int64_t n) { return n == 0 ? first : rest; });
        if (block.empty()) break;
        for (float s : block) {
            h.push_back(static_cast<double>(s) / height);
            peak = std::max(peak, std::fabs(h.back()));
        }
        if (static_cast<std::int64_t>(h.size()) < kTailFrames) continue;
        double tail = 0.0;
        for (std::size_t n = h.size() - kTailFrames; n < h.size(); ++n) {
            tail = std::max(tail, std::fabs(h[n]));
        }
        if (tail <= kDecayed * peak || peak == 0.0) return h;
    }
    throw ResponseError("the impulse response of " + request.module + " did not die away within " +
                        Shown(request.maxSeconds) + " s (is the filter unstable?)");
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

struct SineFit {
    std::complex<double> phasor;  // a + ib
    double residual = 0.0;        // RMS of what the fit leaves
};

// Least-squares fit of y = a sin(w n) + b cos(w n) + c over the stretch
// starting at sample `first`; answers (a + ib), the output's phasor against
// a sine input of phase 0 at sample 0, and the RMS of y minus the fit.
SineFit FitSine(const std::vector<float>& y, std::int64_t first, double w) {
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
    const double a = m[0][3] / m[0][0], b = m[1][3] / m[1][1], c = m[2][3] / m[2][2];
    double energy = 0.0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double phase = w * static_cast<double>(first + static_cast<std::int64_t>(i));
        const double left =
            static_cast<double>(y[i]) - (a * std::sin(phase) + b * std::cos(phase) + c);
        energy += left * left;
    }
    return {{a, b}, std::sqrt(energy / static_cast<double>(std::max<std::size_t>(y.size(), 1)))};
}

std::string NonLinear(const ResponseRequest& request, double frequency, double residual) {
    return request.module + " is not linear: at " + Shown(frequency) +
           " Hz its output is no steady sine of that frequency (what the best-fitting sine "
           "leaves is " +
           Shown(20.0 * std::log10(residual), 3) +
           " dB of the input); a frequency response describes linear modules only";
}

// Position in a sine's cycle at `sample`, taken modulo one cycle in whole
// numbers first so long runs keep their precision.
double SinePhase(double frequency, double sampleRate, std::int64_t sample) {
    const double cycles = frequency * static_cast<double>(sample) / sampleRate;
    return 2.0 * kPi * (cycles - std::floor(cycles));
}

std::complex<double> SineResponse(const Entries& entries, const ResponseRequest& request,
                                  double frequency) {
    Measured measured(entries, request);
    const double level = request.level, rate = request.sampleRate;
    const auto sine = [&](std::int64_t n) {
        return VoltsToSample(level * std::sin(SinePhase(frequency, rate, n)) + 0.0);
    };
    const double w = 2.0 * kPi * frequency / request.sampleRate;
    // Whole cycles, at least four and a few thousand samples, so that the
    // output of a periodic module leaves the same residual in every stretch.
    const double period = request.sampleRate / frequency;
    const double cycles = std::max(4.0, std::ceil(2048.0 / period));
    const auto stretch = static_cast<std::size_t>(std::llround(cycles * period));
    const double amplitude = VoltsToSample(request.level);

    std::vector<float> y;
    std::int64_t first = 0;
    std::vector<std::complex<double>> fits;
    double residual = 0.0;
    const auto steady = [&](std::size_t back) {
        const std::complex<double> h = fits[fits.size() - back];
        const std::complex<double> before = fits[fits.size() - back - 1];
        return std::abs(h - before) <= kSettled * std::abs(h) + kSettledFloor;
    };
    for (;;) {
        const std::vector<float>& block = measured.Next(sine);
        if (block.empty()) break;
        y.insert(y.end(), block.begin(), block.end());
        while (y.size() >= stretch) {
            const std::vector<float> part(y.begin(),
                                          y.begin() + static_cast<std::ptrdiff_t>(stretch));
            const SineFit fit = FitSine(part, first, w);
            if (!std::isfinite(fit.phasor.real()) || !std::isfinite(fit.phasor.imag())) {
                throw ResponseError("the output of " + request.module + " at " +
                                    Shown(frequency) +
                                    " Hz holds samples that are not finite (NaN or infinite)");
            }
            fits.push_back(fit.phasor / amplitude);
            residual = fit.residual / amplitude;
            // Two steady steps in a row, so one chance agreement is not taken.
            if (fits.size() >= 3 && steady(1) && steady(2)) {
                if (residual > kNonLinear) throw ResponseError(NonLinear(request, frequency, residual));
                return (fits[fits.size() - 1] + fits[fits.size() - 2]) / 2.0;
            }
            y.erase(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(stretch));
            first += static_cast<std::int64_t>(stretch);
        }
    }
    if (residual > kNonLinear) throw ResponseError(NonLinear(request, frequency, residual));
    throw ResponseError("the response of " + request.module + " at " + Shown(frequency) +
                        " Hz did not settle within " + Shown(request.maxSeconds) +
                        " s (is the filter unstable or too narrow?)");
}

}  // namespace

std::unique_ptr<Feeder> MeasuringInstance(const Entries& entries, const MeasuredModule& measured) {
    FeederOptions options;
    options.sampleRate = static_cast<float>(measured.sampleRate);
    options.blockSize = measured.blockSize;
    options.moduleIndex = measured.moduleIndex;
    std::unique_ptr<Feeder> feeder = Feeder::Create(entries, options);
    if (feeder == nullptr) throw ResponseError(measured.module + " made no instance");
    for (const HeldInput& held : measured.settings) feeder->Hold(held.pin, held.sample, held.word, 0);
    feeder->Stream(measured.input, 0);
    return feeder;
}

std::vector<std::complex<double>> MeasureResponse(const Entries& entries,
                                                  const ResponseRequest& request) {
    std::vector<std::complex<double>> response;
    if (request.method == ResponseMethod::Impulse) {
        const std::vector<double> h = ImpulseResponse(entries, request, 1.0);
        // A linear module answers a negative impulse with the same response;
        // in single precision, rounding is the same for either sign.
        const std::vector<double> mirrored = ImpulseResponse(entries, request, -1.0);
        double peak = 0.0, apart = h.size() == mirrored.size() ? 0.0 : 1.0;
        for (std::size_t n = 0; n < std::min(h.size(), mirrored.size()); ++n) {
            peak = std::max(peak, std::fabs(h[n]));
            apart = std::max(apart, std::fabs(h[n] - mirrored[n]));
        }
        if (apart > kNonLinear * std::max(peak, 1e-30)) {
            throw ResponseError(request.module +
                                " is not linear: its responses to a positive and a negative "
                                "impulse differ by more than their sign; a frequency response "
                                "describes linear modules only");
        }
        for (double sample : h) {
            if (!std::isfinite(sample)) {
                throw ResponseError("the impulse response of " + request.module +
                                    " holds samples that are not finite (NaN or infinite)");
            }
        }
        for (double f : request.frequencies) {
            response.push_back(FourierSum(h, 2.0 * kPi * f / request.sampleRate));
        }
        return response;
    }
    for (double f : request.frequencies) response.push_back(SineResponse(entries, request, f));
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

}  // namespace host
