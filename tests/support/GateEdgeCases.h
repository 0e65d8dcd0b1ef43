// The gate's comparison at its edges: equal values, signed zeros, NaNs of
// every kind, infinities and subnormals, each with the output bits the rule
// gives. Written from the rule by hand; the kernels and the plug-in are both
// held to it, and each test checks its own statement of the rule against it.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/Bits.h"

namespace test_support {

struct GateEdgeCase {
    float input;
    float threshold;
    std::uint32_t expected;  // output bits
};

inline std::vector<GateEdgeCase> GateEdgeCases() {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kMinSub = std::numeric_limits<float>::denorm_min();
    constexpr float kMinNormal = std::numeric_limits<float>::min();
    const float kNegNaN = FromBits(0xFFC00001u);
    const float kSignalNaN = FromBits(0x7F800001u);
    const float kMaxSub = FromBits(0x007FFFFFu);
    return {
        {0.5f, 0.5f, Bits(0.5f)},
        {0.49999997f, 0.5f, 0},
        {0.50000006f, 0.5f, Bits(0.50000006f)},
        {-0.3f, -0.5f, Bits(-0.3f)},
        {-0.5f, -0.3f, 0},
        {-0.0f, 0.0f, 0x80000000u},
        {0.0f, -0.0f, 0},
        {-0.0f, -0.0f, 0x80000000u},
        {-0.0f, kMinSub, 0},
        {kNaN, 0.0f, 0},
        {kNaN, -kInf, 0},
        {kNegNaN, kNegNaN, 0},
        {kSignalNaN, -1.0f, 0},
        {1.0f, kNaN, 0},
        {-kInf, kNaN, 0},
        {kInf, kInf, Bits(kInf)},
        {-kInf, -kInf, Bits(-kInf)},
        {kInf, 1e38f, Bits(kInf)},
        {-kInf, -1e38f, 0},
        {1e38f, kInf, 0},
        {kMinSub, 0.0f, Bits(kMinSub)},
        {kMinSub, 2 * kMinSub, 0},
        {2 * kMinSub, kMinSub, Bits(2 * kMinSub)},
        {-kMinSub, -2 * kMinSub, Bits(-kMinSub)},
        {-2 * kMinSub, -kMinSub, 0},
        {kMaxSub, kMinNormal, 0},
        {kMinNormal, kMaxSub, Bits(kMinNormal)},
        {kMinSub, -0.0f, Bits(kMinSub)},
        {0.0f, kMinSub, 0},
        {3.0f, -kInf, Bits(3.0f)},
        {-3.0f, kInf, 0},
    };
}

}  // namespace test_support
