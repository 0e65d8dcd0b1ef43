// The reference kernels: the stage-major DF1 and TDF2 cascades, memcpy and
// the plain select loops, and the trigonometric coefficient design. They are
// measured with the same flags and buffers as the code they are held against.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/CaseNames.h"
#include "bench/DesignInputs.h"
#include "bench/Register.h"
#include "bench/Samples.h"
#include "bench/reference/Df1Cascade.h"
#include "bench/reference/GateSelect.h"
#include "bench/reference/Tdf2Cascade.h"
#include "bench/reference/TrigDesign.h"

namespace bench {
namespace {

// The filter's start-up design (low-pass, 1000 Hz, 3 octaves at 44100 Hz),
// one section for every stage.
void FillSections(reference::Section* sections) {
    // Zero-initialised so TrigDesign starts from a defined section; the one design is then copied
    // into all kMaxStages slots, so any stage count up to that finds filled sections.
    reference::Section section = {};
    const reference::DesignSetting setting = {22050.0f, 6.2831855f / 44100.0f, 0};
    reference::TrigDesign(setting, 1000.0f, 3.0f, &section);
    for (int s = 0; s < reference::kMaxStages; ++s) sections[s] = section;
}

using CascadeKernel = void (*)(const reference::Section*, float*, std::int32_t, const float*,
                               float*, std::int32_t);

// Sections and history live on the stack for the whole case. History holds four floats per
// possible stage, is zeroed once before the loop and is never reset, so each iteration continues
// the filter from the state the previous block left.
void RunCascade(benchmark::State& state, CascadeKernel kernel, std::int32_t stages,
                std::int32_t block) {
    reference::Section sections[reference::kMaxStages];
    FillSections(sections);
    float history[4 * reference::kMaxStages] = {};
    SampleBuffer input(static_cast<std::size_t>(block));
    SampleBuffer output(static_cast<std::size_t>(block));
    // A fixed seed gives the same input on every run and for both the DF1 and TDF2 kernels; the
    // input is never rewritten inside the loop.
    FillNoise(input.data(), static_cast<std::size_t>(block), 1, 0.5f);
    for (auto _ : state) {
        kernel(sections, history, stages, input.data(), output.data(), block);
        // Marking the output as used and clobbering memory makes the compiler keep each kernel
        // call and its stores rather than drop or hoist them out of the loop.
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    // The per-sample figure is the iteration's CPU time divided by block, e.g. 2048 ns for 1024
    // samples reports 2 ns.
    CountSamples(state, block);
}

using GateKernel = void (*)(const float*, const float*, float*, std::int32_t);

// Input and threshold use different seeds and amplitudes (1.0 and 0.5), so the threshold is not a
// scaled copy of the input.
void RunGateKernel(benchmark::State& state, GateKernel kernel, std::int32_t block) {
    SampleBuffer input(static_cast<std::size_t>(block));
    SampleBuffer threshold(static_cast<std::size_t>(block));
    SampleBuffer output(static_cast<std::size_t>(block));
    FillNoise(input.data(), static_cast<std::size_t>(block), 2, 1.0f);
    FillNoise(threshold.data(), static_cast<std::size_t>(block), 3, 0.5f);
    for (auto _ : state) {
        kernel(input.data(), threshold.data(), output.data(), block);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    CountSamples(state, block);
}

// Seed 2 and amplitude 1.0 match the gate cases' input, so the copy moves the same data the select
// kernels read.
void RunCopy(benchmark::State& state, std::int32_t block) {
    SampleBuffer input(static_cast<std::size_t>(block));
    SampleBuffer output(static_cast<std::size_t>(block));
    FillNoise(input.data(), static_cast<std::size_t>(block), 2, 1.0f);
    for (auto _ : state) {
        reference::CopySamples(input.data(), output.data(), block);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    CountSamples(state, block);
}

// Uses the same design setting as FillSections. Each iteration takes the next entry of
// kDesignInputs and wraps with the modulo, so successive calls design different frequency and
// bandwidth pairs; DoNotOptimize keeps each overwritten section alive.
void RunTrigDesign(benchmark::State& state) {
    const reference::DesignSetting setting = {22050.0f, 6.2831855f / 44100.0f, 0};
    reference::Section section = {};
    std::size_t i = 0;
    for (auto _ : state) {
        const DesignInput& in = kDesignInputs[i];
        i = (i + 1) % kDesignInputCount;
        reference::TrigDesign(setting, in.frequency, in.bandwidth, &section);
        benchmark::DoNotOptimize(section);
    }
}

// Runs during static initialisation. It registers 3 stage counts × 4 blocks × 2 kernels = 24
// cascade cases, 3 cases for each of 2 blocks, and the trig design, 31 in all. The lambdas capture
// stages and block by value, because the loop variables end with their loops.
const bool registered = [] {
    for (const std::int32_t stages : {2, 4, 8}) {
        for (const std::int32_t block : {16, 64, 256, 1024}) {
            Register(names::Df1(stages, block), [=](benchmark::State& state) {
                RunCascade(state, &reference::Df1Cascade, stages, block);
            });
            Register(names::Tdf2(stages, block), [=](benchmark::State& state) {
                RunCascade(state, &reference::Tdf2Cascade, stages, block);
            });
        }
    }
    for (const std::int32_t block : {64, 1024}) {
        Register(names::Memcpy(block), [=](benchmark::State& state) { RunCopy(state, block); });
        Register(names::SelectTernary(block), [=](benchmark::State& state) {
            RunGateKernel(state, &reference::SelectTernary, block);
        });
        Register(names::SelectMask(block), [=](benchmark::State& state) {
            RunGateKernel(state, &reference::SelectMask, block);
        });
    }
    Register(names::kTrigDesign, &RunTrigDesign);
    return true;
}();

}  // namespace
}  // namespace bench
