// Tavrel's filtering routines, each called directly on the module for whole
// blocks, in every setting: Hz/Octave with Center Freq held and at audio rate,
// volts, Custom; 2, 4 and 8 stages; blocks of 16 to 1024 samples.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/CaseNames.h"
#include "bench/FilterRig.h"
#include "bench/Register.h"
#include "bench/Samples.h"

namespace bench {
namespace {

void RunRoutine(benchmark::State& state, FilterMode mode, std::int32_t stages, std::int32_t block) {
    FilterRig rig(mode, stages, block);
    if (!rig.error().empty()) {
        state.SkipWithError(rig.error().c_str());
        return;
    }
    for (auto _ : state) {
        rig.NextControl();
        rig.CallRoutine();
    }
    benchmark::DoNotOptimize(rig.output()[0]);
    CountSamples(state, block);
}

const bool registered = [] {
    struct Setting {
        FilterMode mode;
        std::string (*name)(std::int32_t, std::int32_t);
    };
    const Setting settings[] = {
        {FilterMode::HzConstant, &names::FilterHzConstant},
        {FilterMode::HzAudioRate, &names::FilterHzAudioRate},
        {FilterMode::Volts, &names::FilterVolts},
        {FilterMode::Custom, &names::FilterCustom},
    };
    for (const Setting& setting : settings) {
        for (const std::int32_t stages : {2, 4, 8}) {
            for (const std::int32_t block : {16, 64, 256, 1024}) {
                const FilterMode mode = setting.mode;
                Register(setting.name(stages, block),
                         [=](benchmark::State& state) { RunRoutine(state, mode, stages, block); });
            }
        }
    }
    return true;
}();

}  // namespace
}  // namespace bench
