// A control port's glide in the control form: from the value the module was
// given to a new one, a line that the pin streams sample by sample, the last
// sample exactly the new value.
//
// How long: a change after a rest (a knob first turned, a jump) takes
// kGlideSeconds, long enough that a jump of the centre frequency makes no
// click (the step's transient spread over hundreds of samples), short enough
// to feel immediate. A change that comes at most kFollowSeconds (or
// kFollowFrames, the longer) after the control's previous one continues a
// movement, a host's automation set once per block or a knob still turning:
// it glides over the whole time since that change, so that a host that sets
// the control every N samples gives the module a line through its values,
// one block late, rather than ramps and holds. That is what the same
// automation applied at every sample looks like.
//
// What line: even steps in ratio on a logarithmic port (both ends above 0),
// as its knob and a host's automation of it move; even steps elsewhere.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lv2 {

inline constexpr double kGlideSeconds = 0.02;
inline constexpr double kFollowSeconds = 0.1;
inline constexpr std::int32_t kFollowFrames = 4096;

// The frames a change glides over, `since` frames after the control's
// previous change (or the module's start, where the host set it first).
inline std::int32_t GlideFrames(std::uint32_t since, double sampleRate) {
    const auto rest = std::max(1, static_cast<std::int32_t>(kGlideSeconds * sampleRate + 0.5));
    const auto follow =
        std::max(kFollowFrames, static_cast<std::int32_t>(kFollowSeconds * sampleRate + 0.5));
    if (since > static_cast<std::uint32_t>(follow)) return rest;
    return std::max(1, static_cast<std::int32_t>(since));
}

struct Glide {
    double current = 0.0;
    double target = 0.0;
    double step = 0.0;      // added, or a factor where `ratio`
    std::int32_t left = 0;  // samples to go; 0 when there
    bool ratio = false;
    bool streaming = false;     // the pin streams the line (the wrapper's to say)
    std::uint32_t movedAt = 0;  // the clock at the last change, or the start

    // Held at `value` from the module's start, at clock `now`.
    static Glide Held(double value, std::uint32_t now) {
        Glide glide;
        glide.current = glide.target = value;
        glide.movedAt = now;
        return glide;
    }
    // To `value`, changed at clock `now` (samples at `sampleRate`).
    void Start(double value, std::uint32_t now, double sampleRate, bool logarithmic) {
        // The clock wraps after days, which the unsigned difference rides over.
        left = GlideFrames(now - movedAt, sampleRate);
        movedAt = now;
        target = value;
        ratio = logarithmic && current > 0.0 && target > 0.0;
        step = ratio ? std::pow(target / current, 1.0 / left) : (target - current) / left;
    }
    // The next sample of the line.
    double Next() {
        if (left > 0) current = --left == 0 ? target : ratio ? current * step : current + step;
        return current;
    }
};

}  // namespace lv2
