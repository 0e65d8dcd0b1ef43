// A signal the validator feeds an input pin: a function of the host's sample
// clock alone, so twin instances given the same signal see the same samples
// however their blocks are cut. Also the sample classes the output checks
// look for.
#pragma once

#include <cstdint>
#include <string>

namespace validate {

struct Signal {
    enum class Kind : std::int32_t {
        Constant,   // `value` at every sample
        Noise,      // uniform in [offset - value, offset + value)
        Sine,       // value * sin(step * clock)
        Subnormal,  // random subnormal numbers of both signs
        Sprinkled,  // noise of amplitude 0.5 with one sample in 16 replaced by `value`
    };
    Kind kind = Kind::Constant;
    float value = 0.0f;
    float step = 0.0f;
    float offset = 0.0f;
    std::uint64_t seed = 0;

    static Signal Constant(float value);
    static Signal Noise(float amplitude, std::uint64_t seed);
    static Signal Sine(float amplitude, float radiansPerSample);
    static Signal Subnormals(std::uint64_t seed);
    static Signal Sprinkled(float value, std::uint64_t seed);

    float At(std::uint32_t clock) const;
    bool Varies() const { return kind != Kind::Constant; }
    std::string Describe() const;
};

bool IsSubnormal(float sample);
// Not a NaN, not infinite.
bool IsFinite(float sample);
// The same 32 bits (NaNs compare by their bits).
bool SameBits(float a, float b);
// "nan", "inf", "-1e+30", ... as people read them.
std::string SampleText(float sample);

}  // namespace validate
