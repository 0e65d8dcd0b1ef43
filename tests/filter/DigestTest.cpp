// One fixed, demanding scenario through the built plug-in, reduced to a
// digest of its output bits. Every target computes with SSE2 and rounds
// where the filter says, so the digest is the same on all of them; a change
// of any rounding, order or table entry changes it.
//
// A change meant to move the output takes a new digest: run the test with
// SE_NEW_DIGEST set, which prints the new value instead of comparing,
//   SE_NEW_DIGEST=1 ctest --preset native -R filter_plugin_tests -V
// and put the printed value in kExpectedDigest. Every target must then give
// that same value (scripts/test runs them all).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <vector>

#include "Reference.h"
#include "TavrelPlugin.h"

namespace filter_test {
namespace {

constexpr std::uint64_t kExpectedDigest = 0x08268dcce54fcc7dull;

// Set to print a new digest instead of comparing with kExpectedDigest.
constexpr const char* kNewDigestVariable = "SE_NEW_DIGEST";

constexpr std::uint32_t kSegmentLength = 1000;

struct Segment {
    std::int32_t type, mode, stages;
    bool ramp;       // Center Freq and Bandwidth move at audio rate
    bool streaming;  // the Input streams
};

// All designs in both modes, stage counts 2..8, ramps through the whole
// range and past its ends, steady stretches and an idle one.
const Segment kSegments[] = {
    {0, 0, 2, true, true},  {1, 0, 3, true, true}, {2, 0, 8, true, true},  {3, 0, 4, true, true},
    {4, 0, 5, true, true},  {0, 1, 6, true, true}, {1, 1, 2, true, true},  {2, 1, 7, true, true},
    {3, 1, 3, true, true},  {4, 1, 8, true, true}, {0, 0, 8, false, true}, {2, 1, 2, false, false},
    {2, 1, 4, false, true}, {3, 0, 6, true, true},
};
constexpr std::uint32_t kLength = kSegmentLength * std::size(kSegments);

const Segment& At(std::uint32_t t) {
    return kSegments[std::min<std::uint32_t>(t / kSegmentLength, std::size(kSegments) - 1)];
}

// 0..1 across the segment.
double Phase(std::uint32_t t) { return (t % kSegmentLength) / double(kSegmentLength); }

float Input(std::uint32_t t) {
    std::uint32_t x = t * 2654435761u ^ 0x9E3779B9u;
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    const double noise = (x & 0xFFFF) / 32768.0 - 1.0;
    return static_cast<float>(0.3 * noise + 0.4 * std::sin(t * 0.031) + (t % 997 == 0 ? 0.9 : 0.0));
}

float Center(std::uint32_t t) {
    const Segment& s = At(t);
    if (!s.ramp) return s.mode == 0 ? 123.4f : 0.47f;
    // Hz mode: -50 Hz to 23000 Hz, past both ends; volts: -12 V to +13 V.
    const double p = Phase(t);
    return static_cast<float>(s.mode == 0 ? (-50 + 23050 * p * p) / 10 : -1.2 + 2.5 * p);
}

float Bandwidth(std::uint32_t t) {
    const Segment& s = At(t);
    if (!s.ramp) return 0.15f;
    const double p = Phase(t);
    // Hz mode: 0.05 to 25 octaves (held at 20); volts: -1.5 V to 11 V.
    return static_cast<float>(s.mode == 0 ? (0.05 + 24.95 * p * p * p) / 10 : -0.15 + 1.25 * p);
}

float Coefficient(std::int32_t i, std::uint32_t t) {
    // A stable section drifting slowly: a = .02 .04 .02, b = -1.5 .6, times 1/10.
    const float base[5] = {0.02f, 0.04f, 0.02f, -0.15f, 0.06f};
    return base[i] * static_cast<float>(1.0 + 0.05 * std::sin(t * 0.001 + i));
}

std::uint64_t Digest(const std::vector<float>& samples) {
    std::uint64_t h = 1469598103934665603ull;
    for (float v : samples) {
        const std::uint32_t bits = Bits(v);
        for (int b = 0; b < 4; ++b) {
            h ^= (bits >> (8 * b)) & 0xFFu;
            h *= 1099511628211ull;
        }
    }
    return h;
}

TEST(Digest, SameOutputBitsOnEveryTarget) {
    std::unique_ptr<host::Instance> instance = StartTavrel(256, 44100.0f, 1024);
    instance->SetInputSignal(pin::kInput, Input);
    instance->SetInputSignal(pin::kCenter, Center);
    instance->SetInputSignal(pin::kBandwidth, Bandwidth);
    for (std::int32_t i = 0; i < 5; ++i) {
        instance->SetInputSignal(pin::kA0 + i, [i](std::uint32_t t) { return Coefficient(i, t); });
    }
    for (std::uint32_t k = 0; k < std::size(kSegments); ++k) {
        const Segment& s = kSegments[k];
        const std::uint32_t at = k * kSegmentLength + (k % 3) * 7;  // not on block edges
        const std::int32_t status =
            s.streaming ? se_sdk::PIN_STATUS_STREAMING : se_sdk::PIN_STATUS_STATIC;
        instance->PinChange(pin::kInput, status, 0, at);
        instance->SetListValue(pin::kType, s.type, at);
        instance->SetListValue(pin::kMode, s.mode, at);
        instance->SetListValue(pin::kStages, s.stages, at + 1);
        instance->PinChange(pin::kCenter, status, 0, at + 2);
    }

    const std::int32_t sizes[] = {1, 13, 64, 256, 200, 97, 512, 3, 1000};
    std::vector<float> out;
    for (std::size_t call = 0; instance->Clock() < kLength; ++call) {
        const std::int32_t frames = std::min<std::int32_t>(
            sizes[call % std::size(sizes)], static_cast<std::int32_t>(kLength - instance->Clock()));
        const std::int32_t offset = static_cast<std::int32_t>(call * 37 % (1024 - frames + 1));
        instance->Process(offset, frames);
        const std::vector<float> part = instance->ReadLast(pin::kOutput);
        out.insert(out.end(), part.begin(), part.end());
    }
    ASSERT_EQ(out.size(), kLength);
    EXPECT_TRUE(instance->GuardsIntact());

    std::size_t silent = 0, nonFinite = 0;
    for (float v : out) {
        silent += Bits(v) == 0;
        nonFinite += !std::isfinite(v);
    }
    EXPECT_EQ(nonFinite, 0u);
    EXPECT_GE(silent, kSegmentLength - 20) << "the idle stretch is silent";
    EXPECT_LT(silent, 2 * kSegmentLength);

    const std::uint64_t digest = Digest(out);
    std::printf("output digest %016llx\n", static_cast<unsigned long long>(digest));
    const char* newDigest = std::getenv(kNewDigestVariable);
    if (newDigest != nullptr && *newDigest != '\0') {
        GTEST_SKIP() << kNewDigestVariable << " is set: not compared; the new digest is 0x"
                     << std::hex << std::setw(16) << std::setfill('0') << digest << "ull";
    }
    EXPECT_EQ(digest, kExpectedDigest)
        << "a change meant to move the output prints its new digest with " << kNewDigestVariable
        << "=1 (see the top of this file)";
}

}  // namespace
}  // namespace filter_test
