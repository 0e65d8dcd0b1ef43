// Designs as the module's process routines do: inside the redesign bracket,
// where every rounding is toward zero.
#pragma once

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "filter/DesignCoefficients.h"
#include "filter/FpuControl.h"
#include "filter/Section.h"
#include "filter/Tables.h"

namespace filter_test {

// The rate values are formed outside, as open forms them.
inline filter::Section BracketedDesign(std::int32_t type, float frequency, float bandwidth,
                                       float sampleRate = 44100.0f, filter::Section start = {}) {
    const float nyquist = 0.5f * sampleRate;
    const float freqScale = filter::twoPi / sampleRate;
    filter::EnterRedesign();
    filter::DesignSection(type, frequency, bandwidth, nyquist, freqScale, start);
    filter::LeaveRedesign();
    return start;
}

inline void ExpectSameSection(const filter::Section& a, const filter::Section& b,
                              const std::string& what) {
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0)
        << what << ": " << a.a0 << " " << a.a1 << " " << a.a2 << " " << a.b1 << " " << a.b2
        << " vs " << b.a0 << " " << b.a1 << " " << b.a2 << " " << b.b1 << " " << b.b2;
}

}  // namespace filter_test
