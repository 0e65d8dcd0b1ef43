// Tavrel through its LV2 bundle: the library loaded from lv2/ (the program
// runs in the build folder) and driven through the standard's C interface,
// control form, Hz/Octave with Center Freq held, as plugin/hz_constant
// drives the plug-in through the emulator (and, in lv2/hz_moving, with the
// centre moving every run, which the control form glides). Each iteration is one run(): the
// wrapper's copies in and out, the driver, the record's process entry, the
// frame and the routine. The difference to plugin/hz_constant is what the
// wrapper costs. lv2/hz_unguarded runs the same through a build of the
// library without the check for non-finite runs (bench/unguarded/), so that
// lv2/hz_constant against it is what the check costs a run that meets none.
#include <dlfcn.h>
#include <lv2/core/lv2.h>

#include <cstdint>
#include <vector>

#include "bench/CaseNames.h"
#include "bench/Register.h"
#include "bench/Samples.h"

namespace bench {
namespace {

constexpr std::uint32_t kInputPort = 0;
constexpr std::uint32_t kCenterPort = 1;
constexpr std::uint32_t kBandwidthPort = 2;
constexpr std::uint32_t kOutputPort = 9;
constexpr std::uint32_t kFilterStagesPort = 11;
constexpr std::uint32_t kPortCount = 12;

// `moving`: the centre alternates between 1000 and 1200 Hz from run to run,
// so the control form's glide runs all the time, as under automation.
void RunLv2(benchmark::State& state, const char* path, std::int32_t stages, std::int32_t block,
            bool moving) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        state.SkipWithError("the Tavrel bundle did not load");
        return;
    }
    const auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
    const LV2_Descriptor* descriptor = entry != nullptr ? entry(0) : nullptr;
    LV2_Handle instance =
        descriptor != nullptr ? descriptor->instantiate(descriptor, 44100.0, "", nullptr) : nullptr;
    if (instance == nullptr) {
        state.SkipWithError("the Tavrel bundle made no instance");
        dlclose(library);
        return;
    }
    const auto frames = static_cast<std::size_t>(block);
    std::vector<float> input(frames), output(frames);
    FillNoise(input.data(), frames, 7, 0.5f);
    std::vector<float> controls(kPortCount, 0.0f);
    controls[kCenterPort] = 1000.0f;  // volts: hertz in Hz/Octave mode
    controls[kBandwidthPort] = 3.0f;
    controls[kFilterStagesPort] = static_cast<float>(stages);
    for (std::uint32_t port = 0; port < kPortCount; ++port) {
        descriptor->connect_port(instance, port, &controls[port]);
    }
    descriptor->connect_port(instance, kInputPort, input.data());
    descriptor->connect_port(instance, kOutputPort, output.data());
    descriptor->activate(instance);
    descriptor->run(instance, static_cast<std::uint32_t>(block));

    for (auto _ : state) {
        if (moving) controls[kCenterPort] = controls[kCenterPort] == 1000.0f ? 1200.0f : 1000.0f;
        descriptor->run(instance, static_cast<std::uint32_t>(block));
        benchmark::DoNotOptimize(output.data());
    }
    CountSamples(state, block);
    descriptor->deactivate(instance);
    descriptor->cleanup(instance);
    dlclose(library);
}

constexpr const char* kBundled = "lv2/Tavrel.lv2/Tavrel.so";
constexpr const char* kUnguarded = "bench/unguarded/Tavrel.so";

const bool registered = [] {
    for (const std::int32_t stages : {2, 4, 8}) {
        for (const std::int32_t block : {16, 64, 256, 1024}) {
            Register(names::Lv2HzConstant(stages, block), [=](benchmark::State& state) {
                RunLv2(state, kBundled, stages, block, false);
            });
            Register(names::Lv2HzMoving(stages, block), [=](benchmark::State& state) {
                RunLv2(state, kBundled, stages, block, true);
            });
        }
    }
    for (const std::int32_t block : {16, 64, 256, 1024}) {
        Register(names::Lv2HzUnguarded(2, block),
                 [=](benchmark::State& state) { RunLv2(state, kUnguarded, 2, block, false); });
    }
    return true;
}();

}  // namespace
}  // namespace bench
