// Tavrel end to end: the built plug-in loaded from plugins/ (the program runs
// in the build folder) and driven by the host emulator, Hz/Octave with Center
// Freq held, 2, 4 and 8 stages, blocks of 16 to 1024 samples. Each iteration
// is one host process call: the emulator's bookkeeping, the record's process
// entry, the frame and the routine.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bench/CaseNames.h"
#include "bench/Register.h"
#include "bench/Samples.h"
#include "host/Host.h"
#include "se_sdk/PinCodes.h"

namespace bench {
namespace {

constexpr std::int32_t kInputPin = 0;
constexpr std::int32_t kCenterPin = 1;
constexpr std::int32_t kBandwidthPin = 2;
constexpr std::int32_t kFilterStagesPin = 11;
// The emulator records every call into the module; emptied this often (the
// records keep their storage, so nothing is allocated in between).
constexpr std::size_t kTraceLimit = 4096;

void RunPlugin(benchmark::State& state, std::int32_t stages, std::int32_t block) {
    host::LoadResult loaded = host::Plugin::Load(host::PluginPath("Tavrel"));
    if (!loaded) {
        state.SkipWithError(("Tavrel did not load: " + loaded.message).c_str());
        return;
    }
    host::InstanceOptions options;
    options.blockSize = block;
    std::unique_ptr<host::Instance> instance = loaded.plugin->CreateInstance(options);
    if (instance == nullptr) {
        state.SkipWithError("Tavrel made no instance");
        return;
    }
    instance->Start();
    FillNoise(instance->Buffer(kInputPin), static_cast<std::size_t>(block), 7, 0.5f);
    instance->SetInputConstant(kCenterPin, 100.0f);   // 1000 Hz
    instance->SetInputConstant(kBandwidthPin, 0.3f);  // 3 octaves
    instance->SetListValue(kFilterStagesPin, stages);
    instance->PinChange(kInputPin, se_sdk::PIN_STATUS_STREAMING);
    instance->Process(block);
    if (instance->ReportedStatus(9) != se_sdk::PIN_STATUS_STREAMING) {
        state.SkipWithError("Tavrel did not report its Output streaming");
        return;
    }

    for (auto _ : state) {
        instance->Process(block);
        if (instance->Trace().size() >= kTraceLimit) instance->ClearTrace();
    }
    CountSamples(state, block);
    instance.reset();  // before the library goes
}

const bool registered = [] {
    for (const std::int32_t stages : {2, 4, 8}) {
        for (const std::int32_t block : {16, 64, 256, 1024}) {
            Register(names::PluginHzConstant(stages, block),
                     [=](benchmark::State& state) { RunPlugin(state, stages, block); });
        }
    }
    return true;
}();

}  // namespace
}  // namespace bench
