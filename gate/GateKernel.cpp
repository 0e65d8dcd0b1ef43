#include "gate/GateKernel.h"

#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#define GATE_HAS_SSE2 1
#include <immintrin.h>
#else
#define GATE_HAS_SSE2 0
#endif

namespace gate {
namespace {

using Kernel = void (*)(const float*, const float*, float*, std::int32_t);

#if GATE_HAS_SSE2

// True when `out` starts 1 to width-1 samples after `in`. `width` positions
// at a time would then read samples the one-at-a-time rule has already
// written.
bool WritesAheadOf(const float* out, const float* in, std::uintptr_t width) {
    const std::uintptr_t distance =
        reinterpret_cast<std::uintptr_t>(out) - reinterpret_cast<std::uintptr_t>(in);
    return distance != 0 && distance < width * sizeof(float);
}

// The hardware comparison sees subnormals as zero while the host's thread
// runs with denormals-are-zero; the gate compares the exact values, so it
// lifts that mode for the block and restores it afterwards.
class ExactComparison {
public:
    ExactComparison() : m_saved(_mm_getcsr()) {
        if ((m_saved & kDenormalsAreZero) != 0) _mm_setcsr(m_saved & ~kDenormalsAreZero);
    }
    ~ExactComparison() {
        if ((m_saved & kDenormalsAreZero) != 0) _mm_setcsr(m_saved);
    }
    ExactComparison(const ExactComparison&) = delete;
    ExactComparison& operator=(const ExactComparison&) = delete;

private:
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    unsigned m_saved;
};

// Ordered comparison: false for NaN, true for -0.0 against +0.0. The mask
// keeps the input's bits or gives +0.0. Each group of positions is read and
// then written before the next group is read, as the rule requires when the
// buffers overlap.
inline void GateFour(const float* in, const float* threshold, float* out) {
    const __m128 x = _mm_loadu_ps(in);
    _mm_storeu_ps(out, _mm_and_ps(_mm_cmpge_ps(x, _mm_loadu_ps(threshold)), x));
}

// Positions k .. count-1.
void GateSse2From(const float* in, const float* threshold, float* out, std::int32_t count,
                  std::int32_t k) {
    if (!WritesAheadOf(out, in, 4) && !WritesAheadOf(out, threshold, 4)) {
        for (; count - k >= 16; k += 16) {
            GateFour(in + k, threshold + k, out + k);
            GateFour(in + k + 4, threshold + k + 4, out + k + 4);
            GateFour(in + k + 8, threshold + k + 8, out + k + 8);
            GateFour(in + k + 12, threshold + k + 12, out + k + 12);
        }
        for (; count - k >= 4; k += 4) GateFour(in + k, threshold + k, out + k);
    }
    for (; k < count; ++k) {
        const __m128 x = _mm_load_ss(in + k);
        _mm_store_ss(out + k, _mm_and_ps(_mm_cmpge_ss(x, _mm_load_ss(threshold + k)), x));
    }
}

void GateSse2(const float* in, const float* threshold, float* out, std::int32_t count) {
    GateSse2From(in, threshold, out, count, 0);
}

// The same comparison, predicate "greater or equal, ordered", eight wide.
__attribute__((target("avx2"))) inline void GateEight(const float* in, const float* threshold,
                                                      float* out) {
    const __m256 x = _mm256_loadu_ps(in);
    const __m256 t = _mm256_loadu_ps(threshold);
    _mm256_storeu_ps(out, _mm256_and_ps(_mm256_cmp_ps(x, t, _CMP_GE_OS), x));
}

__attribute__((target("avx2"))) void GateAvx2(const float* in, const float* threshold, float* out,
                                              std::int32_t count) {
    std::int32_t k = 0;
    if (!WritesAheadOf(out, in, 8) && !WritesAheadOf(out, threshold, 8)) {
        for (; count - k >= 32; k += 32) {
            GateEight(in + k, threshold + k, out + k);
            GateEight(in + k + 8, threshold + k + 8, out + k + 8);
            GateEight(in + k + 16, threshold + k + 16, out + k + 16);
            GateEight(in + k + 24, threshold + k + 24, out + k + 24);
        }
        for (; count - k >= 8; k += 8) GateEight(in + k, threshold + k, out + k);
    }
    // Leaving 256-bit state behind would slow every SSE instruction after
    // it, here and in the host; the compiler does not clear it before the
    // hand-over below.
    _mm256_zeroupper();
    // The last zero to seven positions, or all of them where the output
    // runs up to seven samples ahead of an input: four or one at a time.
    GateSse2From(in, threshold, out, count, k);
}

bool CpuHasAvx2() {
    __builtin_cpu_init();  // may run before the library's other initialisers
    return __builtin_cpu_supports("avx2") != 0;
}

Kernel KernelFor(GateKernel kernel) { return kernel == GateKernel::kAvx2 ? &GateAvx2 : &GateSse2; }

#else

void GatePortable(const float* in, const float* threshold, float* out, std::int32_t count) {
    for (std::int32_t k = 0; k < count; ++k) {
        const float x = in[k];
        std::uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        if (!(x >= threshold[k])) bits = 0;
        std::memcpy(out + k, &bits, sizeof bits);
    }
}

bool CpuHasAvx2() { return false; }

Kernel KernelFor(GateKernel) { return &GatePortable; }

#endif

GateKernel BestKernel() { return CpuHasAvx2() ? GateKernel::kAvx2 : GateKernel::kSse2; }

// Chosen once, when the library loads; read without ordering on every call
// (a plain load).
std::atomic<GateKernel> activeKernel{BestKernel()};
std::atomic<Kernel> activeLoop{KernelFor(activeKernel.load())};

}  // namespace

void GateSamples(const float* in, const float* threshold, float* out, std::int32_t count) {
    if (count <= 0) return;
#if GATE_HAS_SSE2
    const ExactComparison exact;
#endif
    activeLoop.load(std::memory_order_relaxed)(in, threshold, out, count);
}

bool GateKernelAvailable(GateKernel kernel) {
    switch (kernel) {
        case GateKernel::kSse2:
            return GATE_HAS_SSE2 != 0;
        case GateKernel::kAvx2:
            return CpuHasAvx2();
    }
    return false;
}

GateKernel ActiveGateKernel() { return activeKernel.load(); }

bool UseGateKernel(GateKernel kernel) {
    if (!GateKernelAvailable(kernel)) return false;
    activeKernel.store(kernel);
    activeLoop.store(KernelFor(kernel));
    return true;
}

}  // namespace gate
