#include "filter/Cascade.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// How the work is ordered. Each output y = ((P + a0*x) - b2*y2) - b1*y1
// with P = a2*x2 + a1*x1 is formed in double from floats (every product is
// exact) and rounded to float once. What bounds the speed is latency:
//   - a stage's recursion, y1 -> y: multiply, subtract, narrow, widen;
//   - one stage to the next, x -> y: multiply, add, subtract, subtract,
//     narrow, widen.
// Run one sample through every stage before the next sample and the second
// chain runs through all stages in series for every sample; the processor
// can overlap consecutive samples only as far as its window reaches. So the
// block runs as a wavefront: in round t, stage s works on sample t - s, and
// takes its input from what stage s-1 produced in round t - 1. The stages
// of one round are independent of each other, and every round depends only
// on the round before it.
//
// The state lives in registers for the block, as doubles that are floats
// widened exactly: each float is widened once instead of at each of its
// three uses. Only the operations and operands of the stage-by-stage rule
// are used, so every result is the same bit for bit, under any rounding
// mode and with flush-to-zero on or off.
namespace filter {
namespace {

// Exponent field all zero: +-0 or a subnormal number.
inline bool IsZeroOrSubnormal(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & 0x7F800000u) == 0;
}

// The last stage's flush. A branch rather than a select: it is taken only
// where the signal dies away, and a select would lengthen the last stage's
// recursion by its own latency.
inline float Flushed(float value) {
    if (__builtin_expect(IsZeroOrSubnormal(value), 0)) return 0.0f;
    return value;
}

struct Coefficients {
    double a0, a1, a2, b1, b2;
};

// value * coefficient with the coefficient read from memory at each use.
// The wavefront's state fills the registers; a coefficient held in one
// would push a history out to the stack, and a history's trip through the
// stack lengthens its stage's recursion by the store-to-load delay.
// (With more stages than registers the compiler's own choice does better.)
template <bool kFromMemory>
inline double Times(double value, const double& coefficient) {
#if defined(__SSE2__)
    if (kFromMemory) {
        __asm__("mulsd %1, %0" : "+x"(value) : "m"(coefficient));
        return value;
    }
#endif
    return value * coefficient;
}

// ---------------------------------------------------------------------------
// Sample-major order, for blocks too short for the wavefront's ramps and for
// the one floating-point mode in which a history written back from its
// widened double could differ from the float the rule stores.

// Stage 0's x histories are the last two input samples; from the block's
// third sample on, stage s's x histories are stage s-1's y histories, so
// only stage 0's are kept.
template <std::int32_t kStages>
struct SampleState {
    double x1, x2;
    double y1[kStages], y2[kStages];
};

// Where a step takes stage s's feed-forward pair a2*x2 + a1*x1 from.
enum class Feed {
    kStored,  // the histories in the arrays (the block's first two samples)
    kSteady,  // stage s-1's y histories (the rest)
};

// One sample through every stage. The feed-forward pairs depend only on
// earlier samples, so they are formed first, off the chain from stage s-1
// to stage s. With kWrite the step also shifts the float histories in the
// arrays exactly as the stage-by-stage rule does, with the floats it
// computed; the block's last two samples do so, which leaves every history
// as the rule leaves it, bit for bit.
template <std::int32_t kStages, Feed kFeed, bool kWrite>
inline __attribute__((always_inline)) void SampleStep(const Coefficients& k,
                                                      SampleState<kStages>& st, float* x1,
                                                      float* x2, float* y1, float* y2, float input,
                                                      float* output) {
    double partial[kStages];
    partial[0] = k.a2 * st.x2 + k.a1 * st.x1;
#pragma GCC unroll 8
    for (std::int32_t s = 1; s < kStages; ++s) {
        if (kFeed == Feed::kStored) {
            partial[s] = k.a2 * static_cast<double>(x2[s]) + k.a1 * static_cast<double>(x1[s]);
        } else {
            partial[s] = k.a2 * st.y2[s - 1] + k.a1 * st.y1[s - 1];
        }
    }
    st.x2 = st.x1;
    st.x1 = input;
    float xf = input;
#pragma GCC unroll 8
    for (std::int32_t s = 0; s < kStages; ++s) {
        const double x = s == 0 ? st.x1 : st.y1[s - 1];
        const double y = ((partial[s] + k.a0 * x) - k.b2 * st.y2[s]) - k.b1 * st.y1[s];
        float yf = static_cast<float>(y);
        if (s == kStages - 1) yf = Flushed(yf);
        if (kWrite) {
            x2[s] = x1[s];
            x1[s] = xf;
            y2[s] = y1[s];
            y1[s] = yf;
            xf = yf;
        }
        st.y2[s] = st.y1[s];
        st.y1[s] = yf;
        if (s == kStages - 1) *output = yf;
    }
}

template <std::int32_t kStages>
__attribute__((noinline)) void RunSampleMajor(const Coefficients& k, float* x1, float* x2,
                                              float* y1, float* y2, const float* input,
                                              float* output, std::int32_t frames) {
    SampleState<kStages> st;
    st.x1 = x1[0];
    st.x2 = x2[0];
#pragma GCC unroll 8
    for (std::int32_t s = 0; s < kStages; ++s) {
        st.y1[s] = y1[s];
        st.y2[s] = y2[s];
    }
    // Each input is read before its output is written: output may be input.
    SampleStep<kStages, Feed::kStored, true>(k, st, x1, x2, y1, y2, input[0], output);
    if (frames == 1) return;
    SampleStep<kStages, Feed::kStored, true>(k, st, x1, x2, y1, y2, input[1], output + 1);
    const std::int32_t tail = frames - 2 > 2 ? frames - 2 : 2;
    std::int32_t n = 2;
    for (; n < tail; ++n) {
        SampleStep<kStages, Feed::kSteady, false>(k, st, x1, x2, y1, y2, input[n], output + n);
    }
    for (; n < frames; ++n) {
        SampleStep<kStages, Feed::kSteady, true>(k, st, x1, x2, y1, y2, input[n], output + n);
    }
}

// ---------------------------------------------------------------------------
// The wavefront.

// Per stage: the next sample's feed-forward pair, formed as soon as its
// inputs are known, and the y histories. Stage s's x histories are stage
// s-1's y histories, except for the stage's first sample of the block.
template <std::int32_t kStages>
struct WaveState {
    double x1;  // stage 0's previous input
    double p[kStages];
    double y1[kStages], y2[kStages];
};

// One round: stages kFirst..kLast, stage s on sample t - s. kEntering names
// the stage that takes its first sample of the block in this round (the
// ramp-up), or is -1. All reads of stage s-1 see the previous round's
// values: the stages run from the last down.
template <std::int32_t kStages, std::int32_t kFirst, std::int32_t kLast, std::int32_t kEntering>
inline __attribute__((always_inline)) void WaveRound(const Coefficients& k, WaveState<kStages>& st,
                                                     const float* storedX1, const float* input,
                                                     float* output, std::int32_t t) {
#pragma GCC unroll 8
    for (std::int32_t s = kLast; s >= kFirst; --s) {
        double x, previousX;
        if (s == 0) {
            x = input[t];
            previousX = st.x1;
            st.x1 = x;
        } else {
            x = st.y1[s - 1];
            previousX = s == kEntering ? static_cast<double>(storedX1[s]) : st.y2[s - 1];
        }
        constexpr bool kMem = kStages <= 4;
        const double y = ((st.p[s] + Times<kMem>(x, k.a0)) - Times<kMem>(st.y2[s], k.b2)) -
                         Times<kMem>(st.y1[s], k.b1);
        float yf = static_cast<float>(y);
        if (s == kStages - 1) {
            yf = Flushed(yf);
            output[t - s] = yf;
        }
        st.p[s] = Times<kMem>(previousX, k.a2) + Times<kMem>(x, k.a1);
        st.y2[s] = st.y1[s];
        st.y1[s] = yf;
    }
}

// Rounds 0 .. kStages-1: stage s joins in round s.
template <std::int32_t kStages, std::int32_t kRound>
inline __attribute__((always_inline)) void RampUp(const Coefficients& k, WaveState<kStages>& st,
                                                  const float* storedX1, const float* input,
                                                  float* output) {
    if constexpr (kRound < kStages) {
        WaveRound<kStages, 0, kRound, kRound>(k, st, storedX1, input, output, kRound);
        RampUp<kStages, kRound + 1>(k, st, storedX1, input, output);
    }
}

// The rounds after the last input sample: stage s leaves after round
// frames - 1 + s.
template <std::int32_t kStages, std::int32_t kFirst>
inline __attribute__((always_inline)) void RampDown(const Coefficients& k, WaveState<kStages>& st,
                                                    const float* input, float* output,
                                                    std::int32_t t) {
    if constexpr (kFirst < kStages) {
        WaveRound<kStages, kFirst, kStages - 1, -1>(k, st, nullptr, input, output, t);
        RampDown<kStages, kFirst + 1>(k, st, input, output, t + 1);
    }
}

// Needs frames >= kStages >= 2, so that every history the block leaves is
// one of its own results (or input samples).
template <std::int32_t kStages>
__attribute__((noinline)) void RunWavefront(const Coefficients& k, float* x1, float* x2, float* y1,
                                            float* y2, const float* input, float* output,
                                            std::int32_t frames) {
    // Read before any output is written: output may be input.
    const float lastInput = input[frames - 1];
    const float secondLastInput = input[frames - 2];

    WaveState<kStages> st;
    st.x1 = x1[0];
#pragma GCC unroll 8
    for (std::int32_t s = 0; s < kStages; ++s) {
        st.p[s] = k.a2 * static_cast<double>(x2[s]) + k.a1 * static_cast<double>(x1[s]);
        st.y1[s] = y1[s];
        st.y2[s] = y2[s];
    }
    // Round t writes output[t - (kStages - 1)], and stage 0 reads input[t]:
    // an input sample is read at least one round before the sample at its
    // position is written.
    RampUp<kStages, 0>(k, st, x1, input, output);
    for (std::int32_t t = kStages; t < frames; ++t) {
        WaveRound<kStages, 0, kStages - 1, -1>(k, st, nullptr, input, output, t);
    }
    RampDown<kStages, 1>(k, st, input, output, frames);

    // Every value below is a float widened exactly, and narrows back to it.
    x1[0] = lastInput;
    x2[0] = secondLastInput;
#pragma GCC unroll 8
    for (std::int32_t s = 0; s < kStages; ++s) {
        y1[s] = static_cast<float>(st.y1[s]);
        y2[s] = static_cast<float>(st.y2[s]);
        if (s > 0) {
            x1[s] = y1[s - 1];
            x2[s] = y2[s - 1];
        }
    }
}

// A float narrowed from a widened float is that float again, except where
// the processor reads subnormal operands as zero (DAZ) without also writing
// subnormal results as zero (FTZ): then a subnormal stage output would come
// back as zero. With FTZ no stage output is subnormal.
bool WideningRoundTrips() {
#if defined(__SSE2__)
    constexpr unsigned kDenormalsAreZero = 0x0040;
    constexpr unsigned kFlushToZero = 0x8000;
    return (_mm_getcsr() & (kDenormalsAreZero | kFlushToZero)) != kDenormalsAreZero;
#else
    return false;
#endif
}

template <std::int32_t kStages>
void RunStages(const Coefficients& k, float* x1, float* x2, float* y1, float* y2,
               const float* input, float* output, std::int32_t frames) {
    if (frames <= 0) return;
    if constexpr (kStages >= 2) {
        if (frames >= kStages && WideningRoundTrips()) {
            RunWavefront<kStages>(k, x1, x2, y1, y2, input, output, frames);
            return;
        }
    }
    RunSampleMajor<kStages>(k, x1, x2, y1, y2, input, output, frames);
}

}  // namespace

void RunCascade(const Section& section, float* x1, float* x2, float* y1, float* y2,
                std::int32_t stages, const float* input, float* output, std::int32_t frames) {
    const Coefficients k{section.a0, section.a1, section.a2, section.b1, section.b2};
    // The histories hold kMaxStages stages; a count outside 1..kMaxStages is
    // held at the nearer end rather than run past them.
    switch (stages < 1 ? 1 : stages) {
        case 1:
            RunStages<1>(k, x1, x2, y1, y2, input, output, frames);
            break;
        case 2:
            RunStages<2>(k, x1, x2, y1, y2, input, output, frames);
            break;
        case 3:
            RunStages<3>(k, x1, x2, y1, y2, input, output, frames);
            break;
        case 4:
            RunStages<4>(k, x1, x2, y1, y2, input, output, frames);
            break;
        case 5:
            RunStages<5>(k, x1, x2, y1, y2, input, output, frames);
            break;
        case 6:
            RunStages<6>(k, x1, x2, y1, y2, input, output, frames);
            break;
        case 7:
            RunStages<7>(k, x1, x2, y1, y2, input, output, frames);
            break;
        default:
            RunStages<kMaxStages>(k, x1, x2, y1, y2, input, output, frames);
            break;
    }
}

}  // namespace filter
