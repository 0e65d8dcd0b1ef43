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
// only stage 0's are kept. One routine for every stage count: it runs only
// for blocks shorter than the wavefront's ramps and in that one mode, and a
// copy per count would multiply the plug-in's code for them.
struct SampleState {
    double x1, x2;
    double y1[kMaxStages], y2[kMaxStages];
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
template <Feed kFeed, bool kWrite>
inline __attribute__((always_inline)) void SampleStep(const Coefficients& k, SampleState& st,
                                                      std::int32_t stages, float* x1, float* x2,
                                                      float* y1, float* y2, float input,
                                                      float* output) {
    double partial[kMaxStages];
    partial[0] = k.a2 * st.x2 + k.a1 * st.x1;
#pragma GCC unroll 1
    for (std::int32_t s = 1; s < stages; ++s) {
        if (kFeed == Feed::kStored) {
            partial[s] = k.a2 * static_cast<double>(x2[s]) + k.a1 * static_cast<double>(x1[s]);
        } else {
            partial[s] = k.a2 * st.y2[s - 1] + k.a1 * st.y1[s - 1];
        }
    }
    st.x2 = st.x1;
    st.x1 = input;
    float xf = input;
    double x = st.x1;
#pragma GCC unroll 1
    for (std::int32_t s = 0; s < stages; ++s) {
        const double y = ((partial[s] + k.a0 * x) - k.b2 * st.y2[s]) - k.b1 * st.y1[s];
        float yf = static_cast<float>(y);
        if (s == stages - 1) yf = Flushed(yf);
        if (kWrite) {
            x2[s] = x1[s];
            x1[s] = xf;
            y2[s] = y1[s];
            y1[s] = yf;
            xf = yf;
        }
        st.y2[s] = st.y1[s];
        st.y1[s] = yf;
        x = yf;
    }
    *output = static_cast<float>(x);
}

// `stages` is 1 .. kMaxStages. One copy: GCC would otherwise clone it for
// each constant count it is called with.
#if defined(__clang__)
__attribute__((noinline))
#else
__attribute__((noinline, noclone))
#endif
void RunSampleMajor(const Coefficients& k, std::int32_t stages,
                                              float* x1, float* x2, float* y1, float* y2,
                                              const float* input, float* output,
                                              std::int32_t frames) {
    SampleState st;
    st.x1 = x1[0];
    st.x2 = x2[0];
#pragma GCC unroll 1
    for (std::int32_t s = 0; s < stages; ++s) {
        st.y1[s] = y1[s];
        st.y2[s] = y2[s];
    }
    // Each input is read before its output is written: output may be input.
    SampleStep<Feed::kStored, true>(k, st, stages, x1, x2, y1, y2, input[0], output);
    if (frames == 1) return;
    SampleStep<Feed::kStored, true>(k, st, stages, x1, x2, y1, y2, input[1], output + 1);
    const std::int32_t tail = frames - 2 > 2 ? frames - 2 : 2;
    std::int32_t n = 2;
    for (; n < tail; ++n) {
        SampleStep<Feed::kSteady, false>(k, st, stages, x1, x2, y1, y2, input[n], output + n);
    }
    for (; n < frames; ++n) {
        SampleStep<Feed::kSteady, true>(k, st, stages, x1, x2, y1, y2, input[n], output + n);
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

// Stage s in round t, on sample t - s. `entering`: the stage takes its
// first sample of the block in this round (the ramp-up), so its previous
// input is its stored history rather than stage s-1's. All reads of stage
// s-1 see the previous round's values: a round runs its stages from the
// last down.
template <std::int32_t kStages, bool kFlush>
inline __attribute__((always_inline)) void WaveStep(const Coefficients& k, WaveState<kStages>& st,
                                                    std::int32_t s, bool entering,
                                                    const float* storedX1, const float* input,
                                                    float* output, std::int32_t t) {
    double x, previousX;
    if (s == 0) {
        x = input[t];
        previousX = st.x1;
        st.x1 = x;
    } else {
        x = st.y1[s - 1];
        previousX = entering ? static_cast<double>(storedX1[s]) : st.y2[s - 1];
    }
    constexpr bool kMem = kStages <= 4;
    const double y = ((st.p[s] + Times<kMem>(x, k.a0)) - Times<kMem>(st.y2[s], k.b2)) -
                     Times<kMem>(st.y1[s], k.b1);
    float yf = static_cast<float>(y);
    if (s == kStages - 1) {
        if (kFlush) yf = Flushed(yf);
        output[t - s] = yf;
    }
    st.p[s] = Times<kMem>(previousX, k.a2) + Times<kMem>(x, k.a1);
    st.y2[s] = st.y1[s];
    st.y1[s] = yf;
}

// A round of every stage.
template <std::int32_t kStages, bool kFlush = true>
inline __attribute__((always_inline)) void WaveRound(const Coefficients& k, WaveState<kStages>& st,
                                                     const float* input, float* output,
                                                     std::int32_t t) {
#pragma GCC unroll 8
    for (std::int32_t s = kStages - 1; s >= 0; --s) {
        WaveStep<kStages, kFlush>(k, st, s, false, nullptr, input, output, t);
    }
}

// A round of the ramps, in which only stages first..last take part, with
// `entering` one of them or -1. The range is known at run time only: the
// stages stay unrolled, so the state stays in registers, and each ramp is
// one loop over its rounds instead of a copy of every round, which would
// make the ramps most of the plug-in's code.
template <std::int32_t kStages, bool kFlush>
inline __attribute__((always_inline)) void RampRound(const Coefficients& k, WaveState<kStages>& st,
                                                     std::int32_t first, std::int32_t last,
                                                     std::int32_t entering, const float* storedX1,
                                                     const float* input, float* output,
                                                     std::int32_t t) {
#pragma GCC unroll 8
    for (std::int32_t s = kStages - 1; s >= 0; --s) {
        if (s < first || s > last) continue;
        WaveStep<kStages, kFlush>(k, st, s, s == entering, storedX1, input, output, t);
    }
}

// Rounds 0 .. kStages-1: stage s joins in round s.
template <std::int32_t kStages, bool kFlush = true>
inline __attribute__((always_inline)) void RampUp(const Coefficients& k, WaveState<kStages>& st,
                                                  const float* storedX1, const float* input,
                                                  float* output) {
#pragma GCC unroll 1
    for (std::int32_t r = 0; r < kStages; ++r) {
        RampRound<kStages, kFlush>(k, st, 0, r, r, storedX1, input, output, r);
    }
}

// The rounds t, t+1, ... after the last input sample: stage s leaves after
// round frames - 1 + s.
template <std::int32_t kStages, bool kFlush = true>
inline __attribute__((always_inline)) void RampDown(const Coefficients& k, WaveState<kStages>& st,
                                                    const float* input, float* output,
                                                    std::int32_t t) {
#pragma GCC unroll 1
    for (std::int32_t first = 1; first < kStages; ++first, ++t) {
        RampRound<kStages, kFlush>(k, st, first, kStages - 1, -1, nullptr, input, output, t);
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
    RampUp<kStages>(k, st, x1, input, output);
    for (std::int32_t t = kStages; t < frames; ++t) {
        WaveRound<kStages>(k, st, input, output, t);
    }
    RampDown<kStages>(k, st, input, output, frames);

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

#if defined(__SSE2__)
// ---------------------------------------------------------------------------
// Two halves side by side. With an even number of stages the cascade is two
// half cascades in series: the front (stages 0 .. H-1) and the back (stages
// H .. 2H-1), each run as a wavefront of H stages. The front writes its
// results to the output buffer, the back reads them from there kLag rounds
// later and overwrites them with the cascade's output. The steady rounds run
// both halves in the two lanes of the same registers: front stage j in the
// low lane, back stage j in the high one, so one packed operation does the
// work of two scalar ones, each lane the same operation on the same operands
// as the scalar code. The halves meet only through memory, several rounds
// apart, so no register carries a chain from the front's last stage to the
// back's first.

// Rounds between the front's use of a sample and the back's. The back's
// load must follow the front's store (kLag >= H), and the chain that closes
// through them, from the packed stage-0 pair through all H pairs, the store
// and the load back to stage 0, must span enough rounds not to pace the
// loop: about 20 cycles per pair against a round of 12 to 25 cycles. Five
// serves every H up to 4; a longer lag costs short blocks more scalar rounds.
inline constexpr std::int32_t kLag = 5;
static_assert(kMaxStages / 2 <= 5, "the back would read what the front has not stored");

// Fewest frames the two-lane form takes: both halves' ramps outside the
// packed rounds.
template <std::int32_t kHalf>
inline constexpr std::int32_t kPackedMinFrames = kLag + kHalf + 1;

template <std::int32_t kHalf>
struct PackedState {
    __m128d previousInput;  // stage 0's previous input per lane
    __m128d p[kHalf], y1[kHalf], y2[kHalf];
};

template <std::int32_t kHalf>
inline void Pack(const WaveState<kHalf>& front, const WaveState<kHalf>& back,
                 PackedState<kHalf>& packed) {
    packed.previousInput = _mm_set_pd(back.x1, front.x1);
#pragma GCC unroll 8
    for (std::int32_t j = 0; j < kHalf; ++j) {
        packed.p[j] = _mm_set_pd(back.p[j], front.p[j]);
        packed.y1[j] = _mm_set_pd(back.y1[j], front.y1[j]);
        packed.y2[j] = _mm_set_pd(back.y2[j], front.y2[j]);
    }
}

inline double Low(__m128d v) { return _mm_cvtsd_f64(v); }
inline double High(__m128d v) { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }

template <std::int32_t kHalf>
inline void Unpack(const PackedState<kHalf>& packed, WaveState<kHalf>& front,
                   WaveState<kHalf>& back) {
    front.x1 = Low(packed.previousInput);
    back.x1 = High(packed.previousInput);
#pragma GCC unroll 8
    for (std::int32_t j = 0; j < kHalf; ++j) {
        front.p[j] = Low(packed.p[j]);
        back.p[j] = High(packed.p[j]);
        front.y1[j] = Low(packed.y1[j]);
        back.y1[j] = High(packed.y1[j]);
        front.y2[j] = Low(packed.y2[j]);
        back.y2[j] = High(packed.y2[j]);
    }
}

struct PackedCoefficients {
    __m128d a0, a1, a2, b1, b2;
};

// The last pair's two results, narrowed: the front's goes to its place for
// the back to read, the back's, the cascade's last stage, is flushed (the
// same branch as Flushed, on its lane alone) and goes to the output.
// Returns them as the stages keep them.
inline __m128 StoreLastPair(__m128 yf, float* output, std::int32_t front, std::int32_t back) {
    const __m128i exponent = _mm_set1_epi32(0x7F800000);
    const int zeroOrSubnormal = _mm_movemask_ps(_mm_castsi128_ps(
        _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(yf), exponent), _mm_setzero_si128())));
    if (__builtin_expect((zeroOrSubnormal & 2) != 0, 0)) {
        yf = _mm_and_ps(yf, _mm_castsi128_ps(_mm_set_epi32(0, 0, 0, -1)));
    }
    _mm_store_ss(output + front, yf);
    _mm_store_ss(output + back, _mm_shuffle_ps(yf, yf, _MM_SHUFFLE(1, 1, 1, 1)));
    return yf;
}

// Rounds first .. end-1 of the front, first-kLag .. end-1-kLag of the back.
template <std::int32_t kHalf>
__attribute__((noinline)) void RunPackedRounds(const PackedCoefficients& k,
                                               PackedState<kHalf>& state, const float* input,
                                               float* output, std::int32_t first,
                                               std::int32_t end) {
    constexpr std::int32_t kLast = kHalf - 1;
    constexpr std::int32_t kBack = kLag;
    PackedState<kHalf> st = state;
    for (std::int32_t t = first; t < end; ++t) {
        // The front's stage 0 takes the input sample, the back's the front's
        // result stored kBack - kLast rounds ago.
        const __m128d x0 = _mm_cvtps_pd(
            _mm_unpacklo_ps(_mm_load_ss(input + t), _mm_load_ss(output + (t - kBack))));
        __m128d x[kHalf], previousX[kHalf];
        x[0] = x0;
        previousX[0] = st.previousInput;
#pragma GCC unroll 8
        for (std::int32_t j = 1; j < kHalf; ++j) {
            x[j] = st.y1[j - 1];
            previousX[j] = st.y2[j - 1];
        }
        st.previousInput = x0;
#pragma GCC unroll 8
        for (std::int32_t j = kLast; j >= 0; --j) {
            const __m128d y =
                _mm_sub_pd(_mm_sub_pd(_mm_add_pd(st.p[j], _mm_mul_pd(x[j], k.a0)),
                                      _mm_mul_pd(st.y2[j], k.b2)),
                           _mm_mul_pd(st.y1[j], k.b1));
            __m128 yf = _mm_cvtpd_ps(y);
            if (j == kLast) yf = StoreLastPair(yf, output, t - kLast, t - kBack - kLast);
            st.p[j] = _mm_add_pd(_mm_mul_pd(previousX[j], k.a2), _mm_mul_pd(x[j], k.a1));
            st.y2[j] = st.y1[j];
            st.y1[j] = _mm_cvtps_pd(yf);
        }
    }
    state = st;
}

// One pair of stages in one round, for the 32-bit build's eight registers:
// only the y1 histories, on the recursion's path, stay in registers; the
// feed-forward sums, the y2 histories and the coefficients are operands in
// memory. Returns the two stage outputs narrowed, and leaves y1 for the
// caller to widen (the last stage's flush comes first).
inline __m128 PairStep(const PackedCoefficients& k, __m128d x, const __m128d& previousX,
                       __m128d y1, __m128d& p, __m128d& y2) {
    __m128d t, u, v;
    __asm__(
        "movapd %[x], %[t]\n\t"
        "mulpd %[a0], %[t]\n\t"
        "addpd %[p], %[t]\n\t"
        "movapd %[y2], %[u]\n\t"
        "mulpd %[b2], %[u]\n\t"
        "subpd %[u], %[t]\n\t"
        "movapd %[y1], %[u]\n\t"
        "mulpd %[b1], %[u]\n\t"
        "subpd %[u], %[t]\n\t"
        "cvtpd2ps %[t], %[t]\n\t"
        "movapd %[px], %[u]\n\t"
        "mulpd %[a2], %[u]\n\t"
        "movapd %[x], %[v]\n\t"
        "mulpd %[a1], %[v]\n\t"
        "addpd %[v], %[u]\n\t"
        "movapd %[u], %[p]\n\t"
        "movapd %[y1], %[y2]\n\t"
        : [t] "=&x"(t), [u] "=&x"(u), [v] "=&x"(v), [p] "+m"(p), [y2] "+m"(y2)
        : [x] "x"(x), [y1] "x"(y1), [px] "m"(previousX), [a0] "m"(k.a0), [a1] "m"(k.a1),
          [a2] "m"(k.a2), [b1] "m"(k.b1), [b2] "m"(k.b2));
    return _mm_castpd_ps(t);
}

template <std::int32_t kHalf>
__attribute__((noinline)) void RunPackedRoundsNarrow(const PackedCoefficients& k,
                                                     PackedState<kHalf>& state, const float* input,
                                                     float* output, std::int32_t first,
                                                     std::int32_t end) {
    constexpr std::int32_t kLast = kHalf - 1;
    constexpr std::int32_t kBack = kLag;
    PackedState<kHalf> st = state;
    __m128d y1[kHalf];
#pragma GCC unroll 8
    for (std::int32_t j = 0; j < kHalf; ++j) y1[j] = st.y1[j];
    for (std::int32_t t = first; t < end; ++t) {
#pragma GCC unroll 8
        for (std::int32_t j = kLast; j >= 0; --j) {
            __m128 yf;
            if (j == 0) {
                const __m128d x0 = _mm_cvtps_pd(_mm_unpacklo_ps(
                    _mm_load_ss(input + t), _mm_load_ss(output + (t - kBack))));
                yf = PairStep(k, x0, st.previousInput, y1[0], st.p[0], st.y2[0]);
                st.previousInput = x0;
            } else {
                yf = PairStep(k, y1[j - 1], st.y2[j - 1], y1[j], st.p[j], st.y2[j]);
            }
            if (j == kLast) yf = StoreLastPair(yf, output, t - kLast, t - kBack - kLast);
            y1[j] = _mm_cvtps_pd(yf);
        }
    }
#pragma GCC unroll 8
    for (std::int32_t j = 0; j < kHalf; ++j) st.y1[j] = y1[j];
    state = st;
}

template <std::int32_t kHalf>
WaveState<kHalf> StartState(const Coefficients& k, const float* x1, const float* x2,
                            const float* y1, const float* y2) {
    WaveState<kHalf> st;
    st.x1 = x1[0];
#pragma GCC unroll 8
    for (std::int32_t s = 0; s < kHalf; ++s) {
        st.p[s] = k.a2 * static_cast<double>(x2[s]) + k.a1 * static_cast<double>(x1[s]);
        st.y1[s] = y1[s];
        st.y2[s] = y2[s];
    }
    return st;
}

// The back's ramp up beside the front's rounds kLag .. kLag + kHalf - 1,
// paired as in the packed rounds (front round t with back round t - kLag).
// The two chains meet only through the samples the front stored rounds
// before, so the processor runs them side by side instead of one after the
// other.
template <std::int32_t kHalf>
inline __attribute__((always_inline)) void RampUpBeside(const Coefficients& k,
                                                        WaveState<kHalf>& front,
                                                        WaveState<kHalf>& back, const float* backX1,
                                                        const float* input, float* output) {
#pragma GCC unroll 1
    for (std::int32_t r = 0; r < kHalf; ++r) {
        WaveRound<kHalf, false>(k, front, input, output, kLag + r);
        RampRound<kHalf, true>(k, back, 0, r, r, backX1, output, output, r);
    }
}

// The front's ramp down (rounds t = frames .. frames + kHalf - 2) beside the
// back's rounds t - kLag, in the same pairing. The back's round reads a
// sample the front stored kLag - kHalf + 1 rounds earlier.
template <std::int32_t kHalf>
inline __attribute__((always_inline)) void RampDownBeside(const Coefficients& k,
                                                          WaveState<kHalf>& front,
                                                          WaveState<kHalf>& back,
                                                          const float* input, float* output,
                                                          std::int32_t t) {
#pragma GCC unroll 1
    for (std::int32_t first = 1; first < kHalf; ++first, ++t) {
        RampRound<kHalf, false>(k, front, first, kHalf - 1, -1, nullptr, input, output, t);
        WaveRound<kHalf, true>(k, back, output, output, t - kLag);
    }
}

// Needs frames >= kPackedMinFrames<kHalf>.
template <std::int32_t kHalf>
__attribute__((noinline)) void RunHalves(const Coefficients& k, float* x1, float* x2, float* y1,
                                         float* y2, const float* input, float* output,
                                         std::int32_t frames) {
    constexpr std::int32_t kBack = kLag;
    const float lastInput = input[frames - 1];
    const float secondLastInput = input[frames - 2];

    WaveState<kHalf> front = StartState<kHalf>(k, x1, x2, y1, y2);
    WaveState<kHalf> back =
        StartState<kHalf>(k, x1 + kHalf, x2 + kHalf, y1 + kHalf, y2 + kHalf);

    // The front alone up to round kBack - 1, then the back's ramp up beside
    // it; the back's round u reads what the front stored in round u + kHalf - 1.
    // Every sample is read, by either half, before its place is written.
    RampUp<kHalf, false>(k, front, x1, input, output);
    for (std::int32_t t = kHalf; t < kBack; ++t) {
        WaveRound<kHalf, false>(k, front, input, output, t);
    }
    RampUpBeside<kHalf>(k, front, back, x1 + kHalf, input, output);

    const PackedCoefficients packedK{_mm_set1_pd(k.a0), _mm_set1_pd(k.a1), _mm_set1_pd(k.a2),
                                     _mm_set1_pd(k.b1), _mm_set1_pd(k.b2)};
    PackedState<kHalf> packed;
    Pack(front, back, packed);
    // From three pairs on, the state outgrows the registers (sixteen on
    // x86-64, eight on i386) and the compiler's spills land on the recursion.
    if constexpr (kHalf >= 3) {
        RunPackedRoundsNarrow<kHalf>(packedK, packed, input, output, kBack + kHalf, frames);
    } else {
        RunPackedRounds<kHalf>(packedK, packed, input, output, kBack + kHalf, frames);
    }
    Unpack(packed, front, back);

    // The front's ramp down beside the back, then the back's remaining rounds.
    RampDownBeside<kHalf>(k, front, back, input, output, frames);
    for (std::int32_t t = frames - kBack + kHalf - 1; t < frames; ++t) {
        WaveRound<kHalf, true>(k, back, output, output, t);
    }
    RampDown<kHalf, true>(k, back, output, output, frames);

    x1[0] = lastInput;
    x2[0] = secondLastInput;
#pragma GCC unroll 8
    for (std::int32_t s = 0; s < 2 * kHalf; ++s) {
        const WaveState<kHalf>& half = s < kHalf ? front : back;
        y1[s] = static_cast<float>(half.y1[s % kHalf]);
        y2[s] = static_cast<float>(half.y2[s % kHalf]);
        if (s > 0) {
            x1[s] = y1[s - 1];
            x2[s] = y2[s - 1];
        }
    }
}
#endif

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

// Even counts run as two halves, odd ones as one wavefront; blocks too short
// for either's ramps run sample by sample (an even count's short blocks
// too: a wavefront for them alone would double the code for rare blocks).
template <std::int32_t kStages>
void RunStages(const Coefficients& k, float* x1, float* x2, float* y1, float* y2,
               const float* input, float* output, std::int32_t frames) {
    if (frames <= 0) return;
    if (WideningRoundTrips()) {
#if defined(__SSE2__)
        if constexpr (kStages % 2 == 0) {
            if (frames >= kPackedMinFrames<kStages / 2>) {
                RunHalves<kStages / 2>(k, x1, x2, y1, y2, input, output, frames);
                return;
            }
        }
        if constexpr (kStages % 2 == 1 && kStages >= 3) {
#else
        if constexpr (kStages >= 2) {
#endif
            if (frames >= kStages) {
                RunWavefront<kStages>(k, x1, x2, y1, y2, input, output, frames);
                return;
            }
        }
    }
    RunSampleMajor(k, kStages, x1, x2, y1, y2, input, output, frames);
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
