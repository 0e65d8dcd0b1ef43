// The built plug-in, loaded once per test program, and its pin numbers.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "host/Host.h"
#include "se_sdk/SEPin.h"

namespace filter_test {

namespace pin {
// Gives tests the Tavrel plug-in and its pin indices. Tavrel loads the built plug-in at most once
// per program through a function-local static, and StartTavrel creates an instance with the given
// block size, sample rate and buffer frames and starts it.
inline constexpr std::int32_t kInput = 0, kCenter = 1, kBandwidth = 2, kType = 3, kA0 = 4,
                              kA1 = 5, kA2 = 6, kB1 = 7, kB2 = 8, kOutput = 9, kMode = 10,
                              kStages = 11;
}  // namespace pin

inline const host::Plugin& Tavrel() {
    static const std::unique_ptr<host::Plugin> plugin = [] {
        host::LoadResult loaded = host::Plugin::Load(host::PluginPath("Tavrel"));
        // A failed load is reported once, in the test that first asks for the plug-in. Every later
        // call then throws instead of dereferencing null.
        if (!loaded) ADD_FAILURE() << loaded.message;
        return std::move(loaded.plugin);
    }();
    if (plugin == nullptr) throw std::runtime_error("Tavrel did not load");
    return *plugin;
}

inline std::unique_ptr<host::Instance> StartTavrel(std::int32_t blockSize = 64,
                                                   float sampleRate = 44100.0f,
                                                   std::int32_t bufferFrames = 0) {
    host::InstanceOptions options;
    options.blockSize = blockSize;
    options.sampleRate = sampleRate;
    options.bufferFrames = bufferFrames;
    std::unique_ptr<host::Instance> instance = Tavrel().CreateInstance(options);
    // An instance that cannot be created throws rather than returning null to the test.
    if (instance == nullptr) throw std::runtime_error("Tavrel made no instance");
    instance->Start();
    return instance;
}

}  // namespace filter_test
