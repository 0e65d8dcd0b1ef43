#include "filter/Tables.h"

#include <atomic>
#include <cfenv>
#include <cmath>
#include <mutex>

namespace filter {

const float halfLn2 = static_cast<float>(std::log(2.0) * 0.5);

namespace {

float g_uncappedPitch[kPitchTableSize];
float g_sine[kSineTableSize];
float g_sinh[kSinhTableSize];
std::once_flag g_built;
std::atomic<float> g_pitchCap{0.0f};
static_assert(std::atomic<float>::is_always_lock_free, "the audio path takes no lock");

// The tables do not depend on the opening thread's rounding mode: they are
// built to nearest with exceptions held, then that thread's state returns.
void BuildTables() {
    std::fenv_t saved;
    std::feholdexcept(&saved);
    std::fesetround(FE_TONEAREST);
    for (std::int32_t i = 0; i < kPitchTableSize; ++i) {
        const double exponent = (i - 5000) * 0.002 - 5.0;
        g_uncappedPitch[i] = static_cast<float>(440.0 * std::pow(2.0, exponent));
    }
    for (std::int32_t i = 0; i < kSineTableSize; ++i) {
        g_sine[i] = static_cast<float>(std::sin(i / 100.0));
    }
    for (std::int32_t i = 0; i < kSinhTableSize; ++i) {
        g_sinh[i] = static_cast<float>(std::sinh(i / 10.0));
    }
    std::fesetenv(&saved);
}

}  // namespace

void PublishTables(float nyquist) {
    std::call_once(g_built, BuildTables);
    // The product of two floats is exact in double; the one rounding is the
    // cap's. An entry is the value when the exact cap exceeds it, else the
    // rounded cap, which for float values is min(value, rounded cap).
    const float cap = static_cast<float>(static_cast<double>(nyquist) * static_cast<double>(0.99f));
    g_pitchCap.store(cap, std::memory_order_release);
}

const float* sineTable() { return g_sine; }
const float* sinhTable() { return g_sinh; }

float pitchCap() { return g_pitchCap.load(std::memory_order_acquire); }

float pitchTable(std::int32_t index) {
    const float value = g_uncappedPitch[index];
    const float cap = pitchCap();
    return cap > value ? value : cap;
}

TablePosition SplitPosition(float position) {
    if (position >= 2147483648.0f) return {INT32_MAX, 0.0f};
    if (position < -2147483648.0f) return {INT32_MIN, 0.0f};
    if (position != position) return {0, position};
    const auto index = static_cast<std::int32_t>(position);
    return {index, position - static_cast<float>(index)};
}

float Interpolate(float lo, float hi, float fraction) {
    const double lo64 = lo;
    return static_cast<float>(lo64 + (static_cast<double>(hi) - lo64) * fraction);
}

float TableLookup(const float* table, std::int32_t size, float position) {
    const float top = static_cast<float>(size - 1);
    if (!(position >= -1.0f)) {
        position = position != position ? 0.0f : -1.0f;
    } else if (position > top) {
        position = top;
    }
    std::int32_t index = static_cast<std::int32_t>(position);
    if (index > size - 2) index = size - 2;
    if (index < 0) index = 0;
    const float fraction = position - static_cast<float>(index);
    return Interpolate(table[index], table[index + 1], fraction);
}

}  // namespace filter
