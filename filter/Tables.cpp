#include "filter/Tables.h"

#include <emmintrin.h>

#include <atomic>
#include <cfenv>
#include <cmath>

namespace filter {

const float halfLn2 = static_cast<float>(std::log(2.0) * 0.5);

namespace detail {
float uncappedPitch[kPitchTableSize];
float sineEntries[kSineTableSize];
float sinhEntries[kSinhTableSize];
std::atomic<float> publishedCap{0.0f};
}  // namespace detail

namespace {

enum TableState : std::int32_t { kUnbuilt, kBuilding, kBuilt };
std::atomic<std::int32_t> g_tableState{kUnbuilt};

// The tables do not depend on the opening thread's rounding mode: they are
// built to nearest with exceptions held, then that thread's state returns.
void BuildTables() {
    std::fenv_t saved;
    std::feholdexcept(&saved);
    std::fesetround(FE_TONEAREST);
    for (std::int32_t i = 0; i < kPitchTableSize; ++i) {
        const double exponent = (i - 5000) * 0.002 - 5.0;
        detail::uncappedPitch[i] = static_cast<float>(440.0 * std::pow(2.0, exponent));
    }
    for (std::int32_t i = 0; i < kSineTableSize; ++i) {
        detail::sineEntries[i] = static_cast<float>(std::sin(i / 100.0));
    }
    for (std::int32_t i = 0; i < kSinhTableSize; ++i) {
        detail::sinhEntries[i] = static_cast<float>(std::sinh(i / 10.0));
    }
    std::fesetenv(&saved);
}

// Once per process, on an atomic rather than a library once-flag, which
// would bring a threading runtime into the plug-in. The first opener builds;
// an opener that comes meanwhile waits the few milliseconds it takes.
void BuildTablesOnce() {
    if (g_tableState.load(std::memory_order_acquire) == kBuilt) return;
    std::int32_t expected = kUnbuilt;
    if (g_tableState.compare_exchange_strong(expected, kBuilding, std::memory_order_acquire)) {
        BuildTables();
        g_tableState.store(kBuilt, std::memory_order_release);
        return;
    }
    while (g_tableState.load(std::memory_order_acquire) != kBuilt) _mm_pause();
}

}  // namespace

void PublishTables(float nyquist) {
    BuildTablesOnce();
    // The product of two floats is exact in double; the one rounding is the
    // cap's. An entry is the value when the exact cap exceeds it, else the
    // rounded cap, which for float values is min(value, rounded cap).
    const float cap = static_cast<float>(static_cast<double>(nyquist) * static_cast<double>(0.99f));
    detail::publishedCap.store(cap, std::memory_order_release);
}

}  // namespace filter
