#include "validate/Random.h"

namespace validate {

std::uint64_t Random::Mix(std::uint64_t value) {
    value ^= value >> 30;
    value *= 0xBF58476D1CE4E5B9ull;
    value ^= value >> 27;
    value *= 0x94D049BB133111EBull;
    value ^= value >> 31;
    return value;
}

Random Random::ForCheck(std::uint64_t seed, const std::string& name) {
    std::uint64_t hash = 0xCBF29CE484222325ull;  // FNV-1a over the name
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001B3ull;
    }
    return Random(Mix(seed ^ Mix(hash)));
}

float Random::NoiseAt(std::uint64_t seed, std::uint32_t clock) {
    const std::uint64_t bits = Mix(seed + 0x9E3779B97F4A7C15ull * (clock + 1ull));
    // 24 bits give every value a float holds exactly.
    return static_cast<float>(static_cast<std::int32_t>(bits >> 40) - (1 << 23)) /
           static_cast<float>(1 << 23);
}

std::uint64_t Random::Next64() {
    m_state += 0x9E3779B97F4A7C15ull;
    return Mix(m_state);
}

std::int32_t Random::Below(std::int32_t n) {
    if (n <= 1) return 0;
    return static_cast<std::int32_t>(Next64() % static_cast<std::uint64_t>(n));
}

std::int32_t Random::Between(std::int32_t lo, std::int32_t hi) {
    if (hi <= lo) return lo;
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo) + 1;
    return static_cast<std::int32_t>(lo + static_cast<std::int64_t>(Next64() % span));
}

float Random::Unit() { return static_cast<float>(Next64() >> 40) / static_cast<float>(1 << 24); }

float Random::Uniform(float lo, float hi) { return lo + (hi - lo) * Unit(); }

}  // namespace validate
