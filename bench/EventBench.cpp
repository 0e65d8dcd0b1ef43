// Timed events through the generation-1 frame, on the filter at 8 stages and
// 64-sample blocks (Hz/Octave, nothing to redesign). Every case calls the
// record's process entry once per block; the events are queued through the
// dispatcher before it, so each costs its allocation, the split of the block,
// its carrying out and its release:
//   none:0        a block without events
//   pin_change:4  four changes of the Input pin to streaming (the module's
//                 OnPinChange runs and reports its Output to the host)
//   no_op:4       four events of a kind that only splits the block
// The routine called directly on the module is the yardstick for "none".
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/CaseNames.h"
#include "bench/FilterRig.h"
#include "bench/Register.h"
#include "bench/Samples.h"
#include "se_sdk/EventCodes.h"
#include "se_sdk/PinCodes.h"

namespace bench {
namespace {

constexpr std::int32_t kStages = 8;
constexpr std::int32_t kBlock = 64;
// Event times inside the block: pieces of 8, 16, 16, 16 and 8 samples.
constexpr std::int32_t kEventTimes[] = {8, 24, 40, 56};
constexpr std::int32_t kNoOpEvent = 1;

enum class Events { None, PinChange, NoOp };

void RunEvents(benchmark::State& state, Events events) {
    FilterRig rig(FilterMode::HzConstant, kStages, kBlock);
    if (!rig.error().empty()) {
        state.SkipWithError(rig.error().c_str());
        return;
    }
    for (auto _ : state) {
        if (events != Events::None) {
            for (const std::int32_t at : kEventTimes) {
                if (events == Events::PinChange) {
                    rig.AddEvent(se_sdk::EVENT_PIN_CHANGE, at, se_sdk::PIN_STATUS_STREAMING, 0,
                                 filter::Module::kInputPin);
                } else {
                    rig.AddEvent(kNoOpEvent, at, 0, 0, 0);
                }
            }
        }
        rig.CallProcessEntry();
    }
    CountSamples(state, kBlock);
}

void RunRoutineDirect(benchmark::State& state) {
    FilterRig rig(FilterMode::HzConstant, kStages, kBlock);
    if (!rig.error().empty()) {
        state.SkipWithError(rig.error().c_str());
        return;
    }
    for (auto _ : state) rig.CallRoutine();
    CountSamples(state, kBlock);
}

const bool registered = [] {
    const std::int32_t count =
        static_cast<std::int32_t>(sizeof kEventTimes / sizeof kEventTimes[0]);
    Register(names::FilterEvents("none", 0),
             [](benchmark::State& state) { RunEvents(state, Events::None); });
    Register(names::FilterEvents("pin_change", count),
             [](benchmark::State& state) { RunEvents(state, Events::PinChange); });
    Register(names::FilterEvents("no_op", count),
             [](benchmark::State& state) { RunEvents(state, Events::NoOp); });
    Register(names::kFilterRoutineDirect, &RunRoutineDirect);
    return true;
}();

}  // namespace
}  // namespace bench
