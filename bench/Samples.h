// Helpers every case uses: the per-sample counter, aligned sample buffers
// and reproducible test signals.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

// Counter name of the CPU time per sample; its value is in seconds (the
// console shows it as, say, 3.4ns).
inline constexpr const char* kPerSample = "per_sample";

// Makes the case report CPU time per sample, `samples` per iteration.
inline void CountSamples(benchmark::State& state, std::int64_t samples) {
    // The inverse of a rate in samples per second is seconds per sample.
    state.counters[kPerSample] = benchmark::Counter(
        static_cast<double>(samples),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A float buffer whose first sample lies on a 64-byte boundary (a cache
// line), zero-filled.
class SampleBuffer {
public:
    explicit SampleBuffer(std::size_t frames) : m_storage(frames + kAlignFloats, 0.0f) {
        const auto address = reinterpret_cast<std::uintptr_t>(m_storage.data());
        const std::size_t skip = ((kAlign - address % kAlign) % kAlign) / sizeof(float);
        m_data = m_storage.data() + skip;
    }
    float* data() { return m_data; }
    const float* data() const { return m_data; }
    float& operator[](std::size_t i) { return m_data[i]; }

private:
    static constexpr std::size_t kAlign = 64;
    static constexpr std::size_t kAlignFloats = kAlign / sizeof(float);
    std::vector<float> m_storage;
    float* m_data;
};

// Fills `frames` samples with seeded white noise in [-amplitude, amplitude).
inline void FillNoise(float* samples, std::size_t frames, std::uint32_t seed, float amplitude) {
    std::uint32_t state = seed;
    for (std::size_t i = 0; i < frames; ++i) {
        state = state * 1664525u + 1013904223u;
        const float unit = static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
        samples[i] = (unit * 2.0f - 1.0f) * amplitude;
    }
}

}  // namespace bench
