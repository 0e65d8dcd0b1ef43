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
// lv2/stereo_constant runs the stereo form, the same noise on both channels:
// half its time against lv2/hz_constant is what a channel costs there.
// lv2/zipper/* are no timings but the measure of automation set once per
// block (tools/lv2sweep): a 1 kHz sine through a 2-stage low-pass while
// Center Freq sweeps 300 to 4000 Hz (at 1 octave) or Bandwidth 0.3 to 3
// octaves (at 1 kHz) over 8 s; the counter beside_dB is the energy beside
// the sine against the same sweep set at every sample.
#include <dlfcn.h>
#include <lv2/core/lv2.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "bench/CaseNames.h"
#include "bench/Register.h"
#include "bench/Samples.h"
#include "tools/lv2sweep/SweepMeasure.h"

namespace bench {
namespace {

constexpr std::uint32_t kInputPort = 0;
constexpr std::uint32_t kCenterPort = 1;
constexpr std::uint32_t kBandwidthPort = 2;
constexpr std::uint32_t kOutputPort = 9;
constexpr std::uint32_t kFilterStagesPort = 11;
// The control form's bypass switch (left at its default, on), and the stereo
// form's second channel.
constexpr std::uint32_t kPortCount = 13;
constexpr std::uint32_t kRightInputPort = 13;
constexpr std::uint32_t kRightOutputPort = 14;
constexpr std::uint32_t kStereoPortCount = 15;
constexpr std::uint32_t kControlForm = 0;
constexpr std::uint32_t kStereoForm = 2;

// `moving`: the centre alternates between 1000 and 1200 Hz from run to run,
// so the control form's glide runs all the time, as under automation.
void RunLv2(benchmark::State& state, const char* path, std::int32_t stages, std::int32_t block,
            bool moving, std::uint32_t form = kControlForm) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        state.SkipWithError("the Tavrel bundle did not load");
        return;
    }
    const auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
    const LV2_Descriptor* descriptor = entry != nullptr ? entry(form) : nullptr;
    LV2_Handle instance =
        descriptor != nullptr ? descriptor->instantiate(descriptor, 44100.0, "", nullptr) : nullptr;
    if (instance == nullptr) {
        state.SkipWithError("the Tavrel bundle made no instance");
        dlclose(library);
        return;
    }
    const auto frames = static_cast<std::size_t>(block);
    std::vector<float> input(frames), output(frames), right(frames);
    FillNoise(input.data(), frames, 7, 0.5f);
    const std::uint32_t ports = form == kStereoForm ? kStereoPortCount : kPortCount;
    std::vector<float> controls(ports, 0.0f);
    controls[kCenterPort] = 1000.0f;  // volts: hertz in Hz/Octave mode
    controls[kBandwidthPort] = 3.0f;
    controls[kFilterStagesPort] = static_cast<float>(stages);
    controls[kPortCount - 1] = 1.0f;  // the bypass switch: on
    for (std::uint32_t port = 0; port < ports; ++port) {
        descriptor->connect_port(instance, port, &controls[port]);
    }
    descriptor->connect_port(instance, kInputPort, input.data());
    descriptor->connect_port(instance, kOutputPort, output.data());
    if (form == kStereoForm) {
        descriptor->connect_port(instance, kRightInputPort, input.data());
        descriptor->connect_port(instance, kRightOutputPort, right.data());
    }
    descriptor->activate(instance);
    descriptor->run(instance, static_cast<std::uint32_t>(block));

    for (auto _ : state) {
        if (moving) controls[kCenterPort] = controls[kCenterPort] == 1000.0f ? 1200.0f : 1000.0f;
        descriptor->run(instance, static_cast<std::uint32_t>(block));
        benchmark::DoNotOptimize(output.data());
        benchmark::DoNotOptimize(right.data());
    }
    CountSamples(state, block);
    descriptor->deactivate(instance);
    descriptor->cleanup(instance);
    dlclose(library);
}

constexpr const char* kBundled = "lv2/Tavrel.lv2/Tavrel.so";

struct Swept {
    const char* name;
    std::uint32_t control;
    float from, to;
    std::uint32_t heldPort;
    float held;
};
constexpr Swept kSwept[] = {{"center_freq", kCenterPort, 300.0f, 4000.0f, kBandwidthPort, 1.0f},
                            {"bandwidth", kBandwidthPort, 0.3f, 3.0f, kCenterPort, 1000.0f}};

void MeasureZipper(benchmark::State& state, const Swept& swept, std::uint32_t block) {
    void* library = dlopen(kBundled, RTLD_NOW | RTLD_LOCAL);
    const auto entry =
        library != nullptr
            ? reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"))
            : nullptr;
    const LV2_Descriptor* descriptor = entry != nullptr ? entry(kControlForm) : nullptr;
    if (descriptor == nullptr) {
        state.SkipWithError("the Tavrel bundle did not load");
        return;
    }
    lv2sweep::Sweep sweep;
    sweep.portCount = kPortCount;
    sweep.input = kInputPort;
    sweep.output = kOutputPort;
    sweep.control = swept.control;
    sweep.from = swept.from;
    sweep.to = swept.to;
    sweep.settings = {
        {kFilterStagesPort, 2.0f}, {swept.heldPort, swept.held}, {kPortCount - 1, 1.0f}};
    // The per-sample figure once per control, for every block size.
    static std::map<std::uint32_t, double> perSample;
    std::optional<double> energy;
    for (auto _ : state) {
        if (perSample.count(swept.control) == 0) {
            const std::optional<double> reference = lv2sweep::EnergyBeside(*descriptor, sweep, 1);
            if (reference) perSample[swept.control] = *reference;
        }
        energy = lv2sweep::EnergyBeside(*descriptor, sweep, block);
    }
    if (!energy || perSample.count(swept.control) == 0) {
        state.SkipWithError("the Tavrel bundle made no instance");
    } else {
        state.counters["beside_dB"] = lv2sweep::Decibels(*energy, perSample[swept.control]);
    }
    dlclose(library);
}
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
    for (const Swept& swept : kSwept) {
        for (const std::uint32_t block : {16u, 64u, 256u, 1024u, 4096u}) {
            Register(
                names::Lv2Zipper(swept.name, static_cast<std::int32_t>(block)),
                [&swept, block](benchmark::State& state) { MeasureZipper(state, swept, block); })
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (const std::int32_t block : {64, 256, 1024}) {
        Register(names::Lv2StereoConstant(2, block), [=](benchmark::State& state) {
            RunLv2(state, kBundled, 2, block, false, kStereoForm);
        });
    }
    for (const std::int32_t block : {16, 64, 256, 1024}) {
        Register(names::Lv2HzUnguarded(2, block),
                 [=](benchmark::State& state) { RunLv2(state, kUnguarded, 2, block, false); });
    }
    return true;
}();

}  // namespace
}  // namespace bench
