// The validator's seeded generator. The same seed gives the same numbers on
// every target and standard library (no library distributions), so a seed
// printed by one run replays that run anywhere. Each check draws from its own
// generator, derived from the run's seed and the check's name, so a check run
// alone sees exactly what it saw in the full run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace validate {

class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    // The generator of check `name` in a run with `seed`.
    static Random ForCheck(std::uint64_t seed, const std::string& name);
    // A well-mixed 64-bit function of `value` (splitmix64's finaliser).
    static std::uint64_t Mix(std::uint64_t value);
    // A sample of uniform noise in [-1, 1) that depends only on `seed` and
    // `clock`: twin instances given the same seed see the same signal.
    static float NoiseAt(std::uint64_t seed, std::uint32_t clock);

    std::uint64_t Next64();
    std::uint32_t Next32() { return static_cast<std::uint32_t>(Next64() >> 32); }
    // 0 .. n - 1 (n >= 1).
    std::int32_t Below(std::int32_t n);
    // lo .. hi, both included.
    std::int32_t Between(std::int32_t lo, std::int32_t hi);
    // True once in `n` draws on average.
    bool OneIn(std::int32_t n) { return Below(n) == 0; }
    // [0, 1).
    float Unit();
    // [lo, hi).
    float Uniform(float lo, float hi);

    template <class T>
    const T& Pick(const std::vector<T>& items) {
        return items[static_cast<std::size_t>(Below(static_cast<std::int32_t>(items.size())))];
    }

private:
    std::uint64_t m_state;
};

}  // namespace validate
