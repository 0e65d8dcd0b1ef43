/*
 * Builds test signals that depend only on the sample clock, and classifies floats by their bits.
 * Each factory fills only the fields its kind reads. `At` switches on the kind and computes one
 * sample from the clock and the seed, keeping no state between calls, so the same clock always
 * gives the same bits. `Describe` and `SampleText` turn signals and samples into the text used in
 * check messages.
 */
#include "validate/Signal.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>

#include "validate/Random.h"

namespace validate {
namespace {
constexpr double kTwoPi = 6.283185307179586;
}  // namespace

Signal Signal::Constant(float value) {
    Signal signal;
    signal.kind = Kind::Constant;
    signal.value = value;
    return signal;
}

Signal Signal::Noise(float amplitude, std::uint64_t seed) {
    Signal signal;
    signal.kind = Kind::Noise;
    signal.value = amplitude;
    signal.seed = seed;
    return signal;
}

Signal Signal::Sine(float amplitude, float radiansPerSample) {
    Signal signal;
    signal.kind = Kind::Sine;
    signal.value = amplitude;
    signal.step = radiansPerSample;
    return signal;
}

Signal Signal::Subnormals(std::uint64_t seed) {
    Signal signal;
    signal.kind = Kind::Subnormal;
    signal.seed = seed;
    return signal;
}

Signal Signal::Sprinkled(float value, std::uint64_t seed) {
    Signal signal;
    signal.kind = Kind::Sprinkled;
    signal.value = value;
    signal.seed = seed;
    return signal;
}

float Signal::At(std::uint32_t clock) const {
    switch (kind) {
        case Kind::Constant:
            return value;
        case Kind::Noise:
            // `offset` is not set by the `Noise` factory. Callers set it afterwards, as
            // `InRangeNoise` does, to move the band off zero.
            return offset + value * Random::NoiseAt(seed, clock);
        case Kind::Sine: {
            // The phase is reduced to one turn in double before `sin`, because `step * clock`
            // grows without bound as the clock runs.
            const double phase = std::fmod(static_cast<double>(step) * clock, kTwoPi);
            return static_cast<float>(value * std::sin(phase));
        }
        case Kind::Subnormal: {
            // The clock is widened to 64 bits before the multiply, so the product wraps modulo
            // 2^64 rather than 2^32.
            const std::uint64_t bits = Random::Mix(seed ^ (clock * 0x2545F4914F6CDD1Dull));
            // Exponent field 0, mantissa not 0, either sign.
            const std::uint32_t word = (static_cast<std::uint32_t>(bits) & 0x807FFFFFu) | 1u;
            float sample;
            // `memcpy` reinterprets the bits without breaking aliasing rules.
            std::memcpy(&sample, &word, sizeof sample);
            return sample;
        }
        case Kind::Sprinkled:
            // About one clock in 16 has its low four bits zero after mixing, which matches the
            // "one sample of 16" in `Describe`.
            if ((Random::Mix(seed + clock) & 15u) == 0) return value;
            return 0.5f * Random::NoiseAt(seed, clock);
    }
    // Reached only when `kind` holds a value outside the enumerators.
    return 0.0f;
}

std::string Signal::Describe() const {
    std::ostringstream text;
    switch (kind) {
        case Kind::Constant:
            text << "constant " << SampleText(value);
            break;
        case Kind::Noise:
            text << "noise of amplitude " << SampleText(value);
            if (offset != 0.0f) text << " around " << SampleText(offset);
            break;
        case Kind::Sine:
            text << "sine of amplitude " << SampleText(value) << " at " << step << " rad/sample";
            break;
        case Kind::Subnormal:
            text << "subnormal noise";
            break;
        case Kind::Sprinkled:
            text << "noise with " << SampleText(value) << " in one sample of 16";
            break;
    }
    return text.str();
}

bool IsSubnormal(float sample) {
    std::uint32_t bits;
    std::memcpy(&bits, &sample, sizeof bits);
    // ±0 has a zero mantissa, so it does not count as subnormal.
    return (bits & 0x7F800000u) == 0 && (bits & 0x007FFFFFu) != 0;
}

bool IsFinite(float sample) {
    std::uint32_t bits;
    std::memcpy(&bits, &sample, sizeof bits);
    // An exponent field of all ones means infinity or NaN.
    return (bits & 0x7F800000u) != 0x7F800000u;
}

bool SameBits(float a, float b) {
    std::uint32_t aBits;
    std::uint32_t bBits;
    std::memcpy(&aBits, &a, sizeof aBits);
    std::memcpy(&bBits, &b, sizeof bBits);
    // Unlike `==`, this treats +0 and -0 as different and treats two NaNs with the same bits as
    // equal.
    return aBits == bBits;
}

std::string SampleText(float sample) {
    std::ostringstream text;
    // Nine significant digits are enough for any float to read back to the same value.
    text.precision(9);
    text << sample;
    return text.str();
}

}  // namespace validate
