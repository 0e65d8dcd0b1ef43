/*
 * Parses signal and ramp options into SignalSpec and RampSpec, refusing any text it cannot read
 * and any volts that overflow a 32-bit sample. It then turns each spec into a SampleSource
 * closure: ParseSignal feeds MakeSignal, and ParseRamp feeds MakeRamp, whose closure calls
 * RampVolts. Each closure copies the values it needs and computes a sample from its number alone,
 * so noise hashes the seed with the sample number, and sine and sweep reduce their cycle count to
 * a fraction before taking the sine.
 */
#include "tools/modhost/Signal.h"

#include <cmath>
#include <set>
#include <vector>

#include "host/Text.h"
#include "tools/modhost/CommandError.h"
#include "tools/modhost/ParseText.h"
#include "tools/modhost/PinValue.h"
#include "tools/modhost/SampleTime.h"

namespace tools {
namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// A well-mixed 64-bit hash of the sample number: noise that needs no state.
std::uint64_t Mix(std::uint64_t x) {
    // Each step folds the high bits down and multiplies, so neighbouring inputs such as n and n +
    // 1 give unrelated outputs.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Position in a sine's cycle at `sample`, taken modulo one cycle in whole
// numbers first so long renders keep their precision.
double SinePhase(double frequency, double sampleRate, std::int64_t sample) {
    // Example: 440 Hz at 48000 Hz, at sample 48000, is 440 whole cycles and gives phase 0.
    // Dropping the whole cycles keeps the argument of sin below 2 pi.
    const double cycles = frequency * static_cast<double>(sample) / sampleRate;
    return kTwoPi * (cycles - std::floor(cycles));
}

}  // namespace

double SignalSpec::Lowest() const {
    // An impulse stays at offset on every sample but the first, which is offset + level, while the
    // other kinds swing level either way. Example: level 5 and offset 1 give 1..6 for an impulse
    // and -4..6 for a sine.
    return kind == Kind::Impulse ? std::min(offset, offset + level) : offset - level;
}
double SignalSpec::Highest() const {
    return kind == Kind::Impulse ? std::max(offset, offset + level) : offset + level;
}

std::string SignalSpec::Label() const {
    std::string text;
    switch (kind) {
        case Kind::Impulse:
            text = "impulse";
            break;
        case Kind::Sine:
            text = "sine " + FormatNumber(frequency) + " Hz";
            break;
        case Kind::Noise:
            text = "noise";
            break;
        case Kind::Sweep:
            text = "sweep " + FormatNumber(frequency) + "-" + FormatNumber(endFrequency) + " Hz";
            break;
    }
    text += " " + FormatNumber(level) + " V";
    if (offset != 0.0) text += " + " + FormatNumber(offset) + " V";
    return text;
}

SignalSpec ParseSignal(const std::string& text, double sampleRate, const std::string& option) {
    const auto refuse = [&](const std::string& why) -> CommandError {
        return InputError(option + " " + Quoted(text) + ": " + why);
    };
    SignalSpec shape;
    std::string body = text;
    const auto equals = text.find('=');
    // An '=' names a pin only when no comma comes before it. In "out=sine:440" it gives the pin
    // "out", but in "sine:440,level=2" it belongs to a setting.
    if (equals != std::string::npos && text.substr(0, equals).find(',') == std::string::npos) {
        shape.pin = host::Trim(text.substr(0, equals));
        body = text.substr(equals + 1);
    }
    const std::vector<std::string> fields = host::Split(body, ',');
    const std::vector<std::string> head = host::Split(fields[0], ':');
    const std::string kind = Lower(host::Trim(head[0]));
    const auto frequencyArg = [&](std::size_t i) {
        if (i >= head.size()) throw refuse(kind + " needs a frequency in Hz");
        const auto hz = host::ParseNumber(head[i]);
        // The frequency must lie strictly between 0 and half the rate: at 48000 Hz, 24000 is
        // refused and 23999 is taken.
        if (!hz || *hz <= 0.0 || *hz >= sampleRate / 2) {
            throw refuse(Quoted(host::Trim(head[i])) + " is no frequency between 0 and " +
                         FormatNumber(sampleRate / 2) + " Hz (half the sample rate)");
        }
        return *hz;
    };
    // Counts the colon parts a kind takes, its name included, so "sine:440:2" is refused as too
    // many arguments.
    std::size_t arguments = 1;
    if (kind == "impulse") {
        shape.kind = SignalSpec::Kind::Impulse;
    } else if (kind == "sine") {
        shape.kind = SignalSpec::Kind::Sine;
        shape.frequency = frequencyArg(1);
        arguments = 2;
    } else if (kind == "noise") {
        shape.kind = SignalSpec::Kind::Noise;
    } else if (kind == "sweep") {
        shape.kind = SignalSpec::Kind::Sweep;
        shape.frequency = frequencyArg(1);
        shape.endFrequency = frequencyArg(2);
        arguments = 3;
    } else {
        throw refuse("unknown signal " + Quoted(host::Trim(head[0])) +
                     " (impulse, sine:HZ, noise, sweep:HZ0:HZ1)");
    }
    if (head.size() > arguments) throw refuse("too many arguments after " + kind);
    std::set<std::string> given;
    for (std::size_t i = 1; i < fields.size(); ++i) {
        const auto key = host::SplitAssignment(fields[i]);
        if (!key) throw refuse(Quoted(host::Trim(fields[i])) + " is not KEY=VALUE");
        const std::string name = Lower(key->first);
        // Names are lowered before the duplicate check, so "level" and "LEVEL" count as one
        // setting given twice.
        if (!given.insert(name).second) throw refuse(name + " is given twice");
        if (name == "level" || name == "offset") {
            const auto volts = host::ParseNumber(key->second);
            if (!volts) throw refuse(name + " needs a number of volts");
            (name == "level" ? shape.level : shape.offset) = *volts;
        } else if (name == "seed" && shape.kind == SignalSpec::Kind::Noise) {
            const auto seed = host::ParseInteger(key->second);
            if (!seed || *seed < 0) throw refuse("seed needs a whole number, 0 or more");
            shape.seed = static_cast<std::uint64_t>(*seed);
        } else {
            throw refuse("unknown setting " + Quoted(key->first) +
                         (shape.kind == SignalSpec::Kind::Noise ? " (level, offset, seed)"
                                                                : " (level, offset)"));
        }
    }
    // Checked only after every setting is read, so level and offset may come in any order.
    if (shape.level < 0) throw refuse("level is a peak and cannot be negative");
    // Both extremes are checked, so no sample of the signal goes beyond what a 32-bit sample
    // holds.
    if (!FitsSample(shape.Lowest()) || !FitsSample(shape.Highest())) {
        throw refuse("level and offset overflow a 32-bit sample (at most " + LargestSampleVolts() +
                     " either way)");
    }
    return shape;
}

SampleSource MakeSignal(const SignalSpec& shape, double sampleRate, std::int64_t frames) {
    const double level = shape.level;
    const double offset = shape.offset;
    switch (shape.kind) {
        case SignalSpec::Kind::Impulse:
            return [=](std::int64_t n) {
                return host::VoltsToSample((n == 0 ? level : 0.0) + offset);
            };
        case SignalSpec::Kind::Sine: {
            const double f = shape.frequency;
            return [=](std::int64_t n) {
                return host::VoltsToSample(level * std::sin(SinePhase(f, sampleRate, n)) + offset);
            };
        }
        case SignalSpec::Kind::Noise: {
            // The seed is mixed once here, and each sample number is then xored in and mixed
            // again, so the seed chooses which sequence is produced.
            const std::uint64_t seed = Mix(shape.seed);
            return [=](std::int64_t n) {
                const std::uint64_t bits = Mix(seed ^ static_cast<std::uint64_t>(n));
                // The top 53 bits fill a double's mantissa exactly, and 2 * unit - 1 then lies in
                // -1 <= x < 1 before it is scaled by level.
                const double unit = static_cast<double>(bits >> 11) * 0x1.0p-53;  // 0 <= unit < 1
                return host::VoltsToSample(level * (2.0 * unit - 1.0) + offset);
            };
        }
        case SignalSpec::Kind::Sweep: {
            // Exponential sweep: the instantaneous frequency f0 * (f1/f0)^(t/T).
            const double f0 = shape.frequency;
            // The sweep spans the render in seconds. It is at least one sample long, so the
            // division by span below never divides by zero.
            const double span = static_cast<double>(frames > 1 ? frames : 1) / sampleRate;
            const double rate = std::log(shape.endFrequency / f0);
            return [=](std::int64_t n) {
                const double t = static_cast<double>(n) / sampleRate;
                // The cycles so far are the integral of f0 * exp(rate * t / span), which is f0 *
                // span / rate * (exp(rate * t / span) - 1), and expm1 keeps precision near t = 0.
                // Example: a sweep from 100 to 1000 Hz over 1 s ends at about 390.9 cycles. Equal
                // frequencies give rate 0, which falls back to f0 * t.
                double cycles =
                    rate == 0.0 ? f0 * t : f0 * span / rate * std::expm1(t / span * rate);
                cycles -= std::floor(cycles);
                return host::VoltsToSample(level * std::sin(kTwoPi * cycles) + offset);
            };
        }
    }
    // Reached only if kind holds none of the listed values; the source then answers silence.
    return [](std::int64_t) { return 0.0f; };
}

std::string RampSpec::Label() const {
    return FormatNumber(from) + ".." + FormatNumber(to) + " V" + (exponential ? " exp" : "");
}

RampSpec ParseRamp(const std::string& text, double sampleRate, std::int64_t frames,
                   const std::string& option) {
    const auto refuse = [&](const std::string& why) -> CommandError {
        return InputError(option + " " + Quoted(text) + ": " + why);
    };
    // The text before '=' is the pin and must not be empty; the rest holds FROM..TO and the
    // optional fields.
    const auto parts = host::SplitAssignment(text);
    if (!parts || parts->first.empty()) throw refuse("write PIN=FROM..TO[,exp][,T0..T1]");
    RampSpec shape;
    shape.pin = parts->first;
    shape.end = frames;
    const std::vector<std::string> fields = host::Split(parts->second, ',');
    const auto range =
        [](const std::string& field) -> std::optional<std::pair<std::string, std::string>> {
        // Splits at the first "..", so "0.5..1" gives "0.5" and "1".
        const auto dots = field.find("..");
        if (dots == std::string::npos) return std::nullopt;
        return std::make_pair(field.substr(0, dots), field.substr(dots + 2));
    };
    const auto values = range(fields[0]);
    const auto from = values ? host::ParseNumber(values->first) : std::nullopt;
    const auto to = values ? host::ParseNumber(values->second) : std::nullopt;
    if (!from || !to) throw refuse(Quoted(host::Trim(fields[0])) + " is not FROM..TO in volts");
    shape.from = *from;
    shape.to = *to;
    if (!FitsSample(shape.from) || !FitsSample(shape.to)) {
        throw refuse("a value overflows a 32-bit sample (at most " + LargestSampleVolts() +
                     " either way)");
    }
    for (std::size_t i = 1; i < fields.size(); ++i) {
        // Fields are lowered, so the times of a span are read from lowercase text. A later lin,
        // exp or span replaces an earlier one.
        const std::string field = Lower(host::Trim(fields[i]));
        if (field == "exp") {
            shape.exponential = true;
        } else if (field == "lin") {
            shape.exponential = false;
        } else if (const auto times = range(field)) {
            shape.start = ParseSampleTime(times->first, sampleRate, option);
            shape.end = ParseSampleTime(times->second, sampleRate, option);
        } else {
            throw refuse(Quoted(host::Trim(fields[i])) + " is neither lin, exp nor a span T0..T1");
        }
    }
    // A span of at least one sample keeps RampVolts from dividing by zero.
    if (shape.end <= shape.start) throw refuse("the span must end after it starts");
    if (shape.end > frames) {
        throw refuse("the span ends past the end of the render (" +
                     FormatSeconds(frames, sampleRate) + ", " + std::to_string(frames) +
                     " samples)");
    }
    // Written as a negated test so that a product that is not a number is refused too. Ends of one
    // sign, neither 0, keep to / from positive for pow.
    if (shape.exponential && !(shape.from * shape.to > 0.0)) {
        throw refuse("an exponential ramp needs FROM and TO of the same sign, neither 0");
    }
    return shape;
}

double RampVolts(const RampSpec& shape, std::int64_t sample) {
    if (sample <= shape.start) return shape.from;
    if (sample >= shape.end) return shape.to;
    // Example: for 0..10 V over samples 0..100, sample 25 gives x = 0.25 and 2.5 V. An exponential
    // ramp of 1..100 V gives 100^0.25 there, about 3.16 V.
    const double x =
        static_cast<double>(sample - shape.start) / static_cast<double>(shape.end - shape.start);
    if (shape.exponential) return shape.from * std::pow(shape.to / shape.from, x);
    return shape.from + (shape.to - shape.from) * x;
}

SampleSource MakeRamp(const RampSpec& shape) {
    return [shape](std::int64_t n) { return host::VoltsToSample(RampVolts(shape, n)); };
}

}  // namespace tools
