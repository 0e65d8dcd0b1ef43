// The filter's process-wide constants and lookup tables, and TableLookup,
// the one interpolation rule every reader uses.
//
// Tables (32-bit floats; zero until the first open):
//   pitchTable  11000 entries, i -> min(440 * 2^((i - 5000) * 0.002 - 5), cap) Hz,
//               500 entries per volt, 0 V at index 5000, covering -10 V to +11.998 V;
//               cap = 0.99 * the Nyquist frequency of the instance opened last.
//   sineTable     471 entries, i -> sin(i / 100), 0 to 4.70 rad: both sin w
//               (position 100 w) and cos w (position 100 w + cosOffset) for 0 < w < pi.
//   sinhTable     870 entries, i -> sinh(i / 10), 0 to 86.9; readers stay at or
//               below sinhArgLimit (position 850).
//
// Sharing: the sine and sinh tables and the uncapped pitch values depend on
// nothing and are built once, by the first open; afterwards they are never
// written. The only part that depends on the sample rate is the pitch cap,
// published by every open as one atomic word and applied when an entry is
// read. So one instance's open never tears what another instance reads, the
// cap of the instance opened last serves every instance, and reopening at
// the same rate changes nothing.
#pragma once

#include <atomic>
#include <cstdint>

namespace filter {

inline constexpr std::int32_t kPitchTableSize = 11000;
inline constexpr std::int32_t kSineTableSize = 471;
inline constexpr std::int32_t kSinhTableSize = 870;
static_assert((kPitchTableSize + kSineTableSize + kSinhTableSize) * sizeof(float) == 49364,
              "the three tables take 49364 bytes");

inline constexpr float sineTableScale = 100.0f;  // sineTable positions per radian
inline constexpr float sinhTableScale = 10.0f;   // sinhTable positions per unit of argument
inline constexpr float pi = 3.14159274f;         // pi rounded to single precision
// Largest argument looked up in sinhTable.
inline constexpr float sinhArgLimit = static_cast<float>(kSinhTableSize) / sinhTableScale - 2.0f;
inline constexpr float twoPi = pi * 2.0f;
// A quarter period in sineTable positions: turns a sine lookup into a cosine one.
inline constexpr float cosOffset = pi * 0.5f * sineTableScale;
// ln(2) / 2, taken when the library is loaded.
extern const float halfLn2;

static_assert(sinhArgLimit == 85.0f);
static_assert(sinhArgLimit * sinhTableScale <= kSinhTableSize - 2, "sinh reads stay inside");

// Builds the tables on the first call, then publishes the pitch cap for an
// instance whose Nyquist frequency is `nyquist` (finite, above 1).
// [host thread, open]
void PublishTables(float nyquist);

// Storage behind the readers below; written only by PublishTables.
namespace detail {
extern float uncappedPitch[kPitchTableSize];
extern float sineEntries[kSineTableSize];
extern float sinhEntries[kSinhTableSize];
extern std::atomic<float> publishedCap;
static_assert(std::atomic<float>::is_always_lock_free, "the audio path takes no lock");
}  // namespace detail

// The readers are inline: a redesign makes three lookups and must not pay a
// call for each (on 32-bit x86 also a trip of the float result through the
// x87 stack).

// The built tables. Valid to read from any thread once an open of this
// process has returned. [any thread]
inline const float* sineTable() { return detail::sineEntries; }
inline const float* sinhTable() { return detail::sinhEntries; }
// The published cap: 0.99 times the Nyquist frequency, rounded to float.
inline float pitchCap() { return detail::publishedCap.load(std::memory_order_acquire); }
// pitchTable entry `index` (0 .. kPitchTableSize - 1) under the published cap.
inline float pitchTable(std::int32_t index) {
    const float value = detail::uncappedPitch[index];
    const float cap = pitchCap();
    return cap > value ? value : cap;
}

// A table position split into an index and the rest. The index is the
// position truncated toward zero, saturated to the 32-bit range (NaN gives
// 0); the fraction is position - index, exact, and 0 where the position lies
// beyond the 32-bit range or is infinite (NaN stays NaN). Defined for every
// float.
struct TablePosition {
    std::int32_t index;
    float fraction;
};
inline TablePosition SplitPosition(float position) {
    if (position >= 2147483648.0f) return {INT32_MAX, 0.0f};
    if (position < -2147483648.0f) return {INT32_MIN, 0.0f};
    if (position != position) return {0, position};
    const auto index = static_cast<std::int32_t>(position);
    return {index, position - static_cast<float>(index)};
}

// lo + (hi - lo) * fraction, formed in double, rounded to float once. The
// fraction is a float, or a difference of floats that double holds exactly.
inline float Interpolate(float lo, float hi, double fraction) {
    const double lo64 = lo;
    return static_cast<float>(lo64 + (static_cast<double>(hi) - lo64) * fraction);
}

// Linear interpolation in `table` of `size` entries at `position`:
// i = position truncated toward zero, result = T[i] + (T[i+1] - T[i]) * (position - i).
// Any float is accepted: the position is first saturated into [-1, size-1]
// (NaN reads as 0) and the index held to 0 .. size-2, so reads never leave
// the table. Inside that range the results are the plain rule's, including
// the extrapolation below entry 0 for -1 < position < 0; at size-1 the result
// is the last entry. The fraction is exact (an integer taken from a float
// within 2^24), so the one rounding is Interpolate's.
//
// The holds are selects in the forms the SSE min and max instructions take
// (a NaN compares false and yields the second operand). The index is
// the truncation of the position held to [0, size-1.5], which for every
// position in [-1, size-1] is the truncation held to 0 .. size-2, and which
// a NaN leaves at 0.
inline float TableLookup(const float* table, std::int32_t size, float position) {
    const float top = static_cast<float>(size - 1);
    const float indexTop = static_cast<float>(size) - 1.5f;
    float held = position > 0.0f ? position : 0.0f;
    held = held < indexTop ? held : indexTop;
    const auto index = static_cast<std::int32_t>(held);
    float saturated = position > -1.0f ? position : -1.0f;
    saturated = saturated < top ? saturated : top;
    saturated = position == position ? saturated : 0.0f;
    // position - index, exact in float and so in double, where it is needed.
    const double fraction = static_cast<double>(saturated) - static_cast<double>(index);
    return Interpolate(table[index], table[index + 1], fraction);
}

}  // namespace filter
