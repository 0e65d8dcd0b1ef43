// Coefficient design: DesignCoefficients alone, and one redesign bracket
// (design control words loaded, the design, the saved words loaded back) as
// the audio path runs it. Both walk the same settings as the trigonometric
// reference design.
#include <benchmark/benchmark.h>

#include <cstddef>

#include "bench/CaseNames.h"
#include "bench/DesignInputs.h"
#include "bench/FilterRig.h"
#include "bench/Register.h"
#include "filter/FpuControl.h"

namespace bench {
namespace {

template <bool kBracket>
void RunDesign(benchmark::State& state) {
    // An opened module: tables built, control words captured.
    FilterRig rig(FilterMode::HzConstant, 2, 16);
    if (!rig.error().empty()) {
        state.SkipWithError(rig.error().c_str());
        return;
    }
    filter::Module& module = rig.module();
    std::size_t i = 0;
    for (auto _ : state) {
        const DesignInput& in = kDesignInputs[i];
        i = (i + 1) % kDesignInputCount;
        if constexpr (kBracket) filter::EnterRedesign();
        module.DesignCoefficients(in.frequency, in.bandwidth);
        if constexpr (kBracket) filter::LeaveRedesign();
    }
}

const bool registered = [] {
    Register(names::kDesign, &RunDesign<false>);
    Register(names::kDesignBracket, &RunDesign<true>);
    return true;
}();

}  // namespace
}  // namespace bench
