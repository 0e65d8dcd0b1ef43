// The samples that guard a module's buffers, shared by the emulator's
// instances and the validator's rig. A module that writes where it must not
// is caught by comparing the guards bit for bit afterwards, so no guard may
// be a value the module's own arithmetic could reproduce: one constant NaN
// would come back unchanged from any sum or product that read it past the
// end of an input. Each position of each buffer therefore gets its own bit
// pattern, drawn from a seed:
// - around the processed range, a finite sample of random sign, mantissa and
//   magnitude (2^-10 to 2^10), which any sum or product other than the
//   identity changes, and which reads of other buffers' guards cannot give;
// - inside an output's range before a call, a quiet NaN with a drawn
//   payload, which no operation on numbers produces and which an output that
//   only adds to its buffer keeps, so an unwritten sample stays recognisable.
#pragma once

#include <cstdint>
#include <cstring>

namespace host {

class GuardPattern {
public:
    static constexpr std::uint64_t kDefaultSeed = 0x5EC0A5A5D1CEB00Full;

    explicit GuardPattern(std::uint64_t seed = kDefaultSeed) : m_seed(seed) {}
    std::uint64_t seed() const { return m_seed; }

    // The finite guard of position `index` (negative before the buffer) of
    // buffer `buffer`.
    float Outside(std::int32_t buffer, std::int32_t index) const {
        const std::uint64_t h = Hash(buffer, index);
        const auto exponent = static_cast<std::uint32_t>(117 + (h >> 40) % 21);  // 2^-10..2^10
        const auto bits = static_cast<std::uint32_t>(h & 0x807FFFFFu) | (exponent << 23);
        return FromBits(bits);
    }
    // The quiet NaN an output sample holds until the module writes it.
    float Unwritten(std::int32_t buffer, std::int32_t index) const {
        const std::uint64_t h = Hash(buffer, ~index);
        // A payload bit always set keeps it apart from the processor's own NaN.
        const auto bits =
            static_cast<std::uint32_t>(h & 0x803FFFFFu) | 0x7FC00000u | 0x00000001u;
        return FromBits(bits);
    }

    static bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

private:
    std::uint64_t Hash(std::int32_t buffer, std::int32_t index) const {
        std::uint64_t z = m_seed ^ (static_cast<std::uint64_t>(static_cast<std::uint32_t>(buffer))
                                    << 32) ^
                          static_cast<std::uint32_t>(index);
        // splitmix64's finaliser
        z += 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    static float FromBits(std::uint32_t bits) {
        float sample;
        std::memcpy(&sample, &bits, sizeof sample);
        return sample;
    }

    std::uint64_t m_seed;
};

}  // namespace host
