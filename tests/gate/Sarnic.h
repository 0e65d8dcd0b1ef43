// The built Sarnic plug-in, loaded once through the host emulator, and the
// helpers the plug-in tests share: bit-exact sample comparison and the gate's
// rule computed independently of the module.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "host/Host.h"
#include "se_sdk/SEPin.h"
#include "se_sdk/SeEvent.h"
#include "tests/support/Bits.h"

namespace gate_test {

inline const host::Plugin& Sarnic() {
    static const std::unique_ptr<host::Plugin> plugin = [] {
        host::LoadResult loaded = host::Plugin::Load(host::PluginPath("Sarnic"));
        if (!loaded) ADD_FAILURE() << loaded.message;
        return std::move(loaded.plugin);
    }();
    if (plugin == nullptr) throw std::runtime_error("Sarnic did not load");
    return *plugin;
}

using test_support::Bits;
using test_support::FromBits;

// The gate's rule, written from its definition: the input's own bits where
// it is at or above the threshold, +0.0 elsewhere and for any NaN.
inline std::uint32_t ExpectedBits(float input, float threshold) {
    if (std::isnan(input) || std::isnan(threshold)) return 0;
    return static_cast<double>(input) >= static_cast<double>(threshold) ? Bits(input) : 0;
}

// The pins of the gate, by host index.
enum : std::int32_t { kInput = 0, kThreshold = 1, kOutput = 2 };

}  // namespace gate_test
