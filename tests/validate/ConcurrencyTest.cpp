// Instances of both built plug-ins process on two threads while a third
// opens and closes other instances at other sample rates, all through the
// host emulator. Under ThreadSanitizer (the native-tsan preset) this proves
// the plug-ins' shared state race-free; everywhere it checks that the
// processing threads' output is exactly what the same scenario gives when
// nothing else runs: the filter in Hz/Octave mode depends on no other
// instance, the gate on nothing at all.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/Plugin.h"
#include "host/PluginPath.h"
#include "se_sdk/SEPin.h"

namespace validate_test {
namespace {

// Block length for every DriveFilter and DriveGate run; with kBlocks it fixes each run's output at
// 256 × 64 = 16384 samples, the size asserted in the test.
constexpr std::int32_t kBlock = 256;
constexpr std::int32_t kBlocks = 64;

// Maps a seed and a sample clock to a float in [-1, 1): x >> 8 keeps 24 bits, 0 to 16777215, and
// dividing by 2^23 gives 0 to just under 2 before the 1 is taken off. It depends on nothing but
// its arguments, so a run repeats sample for sample on any thread.
float Noise(std::uint32_t seed, std::uint32_t clock) {
    std::uint32_t x = seed * 0x9E3779B9u + clock * 0x85EBCA6Bu;
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    return static_cast<float>(x >> 8) / static_cast<float>(1u << 23) - 1.0f;
}

// Holds the two loaded plug-ins; a pointer stays null when its load failed, which the test's
// ASSERT_TRUE then stops on.
struct Loaded {
    std::unique_ptr<host::Plugin> filter;
    std::unique_ptr<host::Plugin> gate;
};

// Loads both plug-ins, recording a failed load's message as a non-fatal expectation so the report
// says which one is missing.
Loaded LoadBoth() {
    Loaded loaded;
    host::LoadResult filter = host::Plugin::Load(host::PluginPath("Tavrel"));
    host::LoadResult gate = host::Plugin::Load(host::PluginPath("Sarnic"));
    EXPECT_TRUE(filter) << filter.message;
    EXPECT_TRUE(gate) << gate.message;
    loaded.filter = std::move(filter.plugin);
    loaded.gate = std::move(gate.plugin);
    return loaded;
}

// The filter in Hz/Octave mode with a moving centre frequency (a redesign,
// and so table reads, in every block), type and stage changes.
std::vector<float> DriveFilter(const host::Plugin& plugin, float rate, std::uint32_t seed) {
    host::InstanceOptions options;
    options.sampleRate = rate;
    options.blockSize = kBlock;
    std::unique_ptr<host::Instance> instance = plugin.CreateInstance(options);
    // A refused instance yields an empty vector, which SameBits can never match against a
    // full-length expected run.
    if (instance == nullptr) return {};
    instance->Start();
    instance->PinChange(0, se_sdk::PIN_STATUS_STREAMING);
    instance->PinChange(1, se_sdk::PIN_STATUS_STREAMING);
    instance->SetInputSignal(0, [seed](std::uint32_t clock) { return 0.5f * Noise(seed, clock); });
    instance->SetInputSignal(1, [seed](std::uint32_t clock) {
        // The centre frequency holds for a whole block and moves every block: (clock / 256 + seed)
        // % 50 steps through 0 to 49, giving 20 to 510; with seed 1 the first block reads 30 and
        // the second 40.
        return 20.0f + 10.0f * static_cast<float>((clock / kBlock + seed) % 50);
    });
    instance->SetInputConstant(2, 0.1f + 0.01f * static_cast<float>(seed % 7));
    std::vector<float> output;
    for (std::int32_t block = 0; block < kBlocks; ++block) {
        // Type changes land on blocks 3, 11, ..., 59 with values 0 to 3; with seed 1, block 3 gets
        // 1.
        if (block % 8 == 3) instance->SetListValue(3, (block / 8 + seed) % 4);  // LP .. Notch
        // Stage changes land on blocks 5, 21, 37 and 53 with values 2 to 8; with seed 1, block 5
        // gets 2 + 1 = 3.
        if (block % 16 == 5) instance->SetListValue(11, 2 + (block / 16 + seed) % 7);
        instance->Process(kBlock);
        // One block of output pin 9 per Process call, appended so the whole run can be compared at
        // once.
        const std::vector<float> out = instance->ReadLast(9);
        output.insert(output.end(), out.begin(), out.end());
    }
    return output;
}

// Drives the gate with two independent noise inputs, seeds seed and seed + 1, and no setting
// changes, collecting pin 2's output block by block.
std::vector<float> DriveGate(const host::Plugin& plugin, float rate, std::uint32_t seed) {
    host::InstanceOptions options;
    options.sampleRate = rate;
    options.blockSize = kBlock;
    std::unique_ptr<host::Instance> instance = plugin.CreateInstance(options);
    if (instance == nullptr) return {};
    instance->Start();
    instance->PinChange(0, se_sdk::PIN_STATUS_STREAMING);
    instance->PinChange(1, se_sdk::PIN_STATUS_STREAMING);
    instance->SetInputSignal(0, [seed](std::uint32_t clock) { return Noise(seed, clock); });
    instance->SetInputSignal(1, [seed](std::uint32_t clock) { return Noise(seed + 1, clock); });
    std::vector<float> output;
    for (std::int32_t block = 0; block < kBlocks; ++block) {
        instance->Process(kBlock);
        const std::vector<float> out = instance->ReadLast(2);
        output.insert(output.end(), out.begin(), out.end());
    }
    return output;
}

// Compares bit patterns, not values: a NaN matches a NaN with the same bits and -0.0 does not
// match 0.0, so any difference at all counts.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(Concurrency, ProcessingWhileOthersOpenAndCloseAtOtherRates) {
    const Loaded loaded = LoadBoth();
    ASSERT_TRUE(loaded.filter && loaded.gate);
    // What each processing thread must produce, from a run alone.
    const std::vector<float> filterAt44 = DriveFilter(*loaded.filter, 44100.0f, 1);
    const std::vector<float> filterAt48 = DriveFilter(*loaded.filter, 48000.0f, 2);
    const std::vector<float> gateAt44 = DriveGate(*loaded.gate, 44100.0f, 3);
    const std::vector<float> gateAt48 = DriveGate(*loaded.gate, 48000.0f, 4);
    ASSERT_EQ(filterAt44.size(), static_cast<std::size_t>(kBlock * kBlocks));

    std::atomic<bool> opening{true};
    std::atomic<std::int32_t> opens{0};
    std::atomic<std::int32_t> mismatches{0};
    auto processing = [&](float rate, std::uint32_t filterSeed, std::uint32_t gateSeed,
                          const std::vector<float>& filterExpected,
                          const std::vector<float>& gateExpected) {
        // Each processing thread runs at least six rounds and keeps going while the opener works,
        // capped at 202 rounds by the break below.
        for (std::int32_t round = 0; round < 6 || opening.load(); ++round) {
            if (!SameBits(DriveFilter(*loaded.filter, rate, filterSeed), filterExpected)) {
                mismatches.fetch_add(1);
            }
            if (!SameBits(DriveGate(*loaded.gate, rate, gateSeed), gateExpected)) {
                mismatches.fetch_add(1);
            }
            if (round > 200) break;
        }
    };
    // std::cref hands the expected vectors to the thread by reference instead of copying them;
    // they outlive the threads because all three are joined before the test returns.
    std::thread first(processing, 44100.0f, 1, 3, std::cref(filterAt44), std::cref(gateAt44));
    std::thread second(processing, 48000.0f, 2, 4, std::cref(filterAt48), std::cref(gateAt48));
    std::thread opener([&] {
        // Rates the processing threads never use. Gate opens come from i % 3 == 2, where i % 6 is
        // 2 or 5, so the gate only opens at 22050 or 768000 and the filter takes the other four;
        // of the 400 opens, 133 are the gate's and 267 the filter's.
        const float rates[] = {8000.0f, 96000.0f, 22050.0f, 192000.0f, 1234.5678f, 768000.0f};
        for (std::int32_t i = 0; i < 400; ++i) {
            host::InstanceOptions options;
            options.sampleRate = rates[i % 6];
            options.blockSize = 64;
            const host::Plugin& plugin = i % 3 == 2 ? *loaded.gate : *loaded.filter;
            std::unique_ptr<host::Instance> instance = plugin.CreateInstance(options);
            // A refused instance skips the count, so the later EXPECT_EQ on 400 opens fails.
            if (instance == nullptr) continue;
            instance->Start();
            // Only the generation-1 plug-in gets the volts setting and a pitch input, a ramp from
            // -1 to 0.998 that restarts every 1000 samples.
            if (plugin.generation() == host::Generation::One) {
                instance->SetListValue(10, 1);  // volts mode: reads the pitch table
                instance->PinChange(1, se_sdk::PIN_STATUS_STREAMING);
                instance->SetInputSignal(1, [](std::uint32_t clock) {
                    return -1.0f + 0.002f * static_cast<float>(clock % 1000);
                });
            }
            instance->PinChange(0, se_sdk::PIN_STATUS_STREAMING);
            instance->SetInputSignal(0, [i](std::uint32_t clock) {
                return Noise(static_cast<std::uint32_t>(i), clock);
            });
            for (std::int32_t block = 0; block < 4; ++block) instance->Process(64);
            instance->Close();
            opens.fetch_add(1);
        }
        // Lets the processing threads stop once they have done their six rounds.
        opening.store(false);
    });
    first.join();
    second.join();
    opener.join();
    EXPECT_EQ(opens.load(), 400);
    EXPECT_EQ(mismatches.load(), 0)
        << "another thread's opens changed a processing thread's output";
}

}  // namespace
}  // namespace validate_test
