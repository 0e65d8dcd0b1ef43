// The benchmark program of one build: runs the registered cases (Google
// Benchmark flags apply), prints each case's time and nanoseconds per sample,
// then the targets that this build's results decide.
//
// Own flags: --ratios_out=FILE writes every case's figures and the targets'
// ratios as JSON (the input of scripts/bench's table); --measure_first_open,
// used by the program itself, only opens one module and prints the time.
//
// Exits with 1 when a case could not run (a module that did not take its
// setting, a plug-in that did not load), so a smoke run catches a broken rig.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "bench/OpenBench.h"
#include "bench/Results.h"
#include "bench/Targets.h"

#ifndef SE_BENCH_BUILD
#error "SE_BENCH_BUILD names the build"
#endif

namespace {

bool CpuHasAvx2() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

// Colours only for a terminal, so that saved output stays plain text.
benchmark::ConsoleReporter::OutputOptions DisplayOptions() {
    int options = benchmark::ConsoleReporter::OO_Tabular;
#if !defined(_WIN32)
    if (isatty(STDOUT_FILENO) != 0) options |= benchmark::ConsoleReporter::OO_Color;
#endif
    return static_cast<benchmark::ConsoleReporter::OutputOptions>(options);
}

// Removes --ratios_out=FILE from the arguments and answers FILE ("" without it).
std::string TakeRatiosOut(int* argc, char** argv) {
    const char* prefix = "--ratios_out=";
    const std::size_t length = std::strlen(prefix);
    std::string path;
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp(argv[i], prefix, length) == 0) {
            path = argv[i] + length;
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    argv[kept] = nullptr;
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], bench::kFirstOpenFlag) == 0) {
        std::printf("%.1f\n", bench::MeasureOpenNs());
        return 0;
    }
    const std::string ratiosOut = TakeRatiosOut(&argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    bench::BuildInfo build;
    build.name = SE_BENCH_BUILD;
    build.hasAvx2 = CpuHasAvx2();
    benchmark::AddCustomContext("build", build.name);
    benchmark::AddCustomContext("cpu_avx2", build.hasAvx2 ? "yes" : "no");

    bench::Results results;
    bench::RecordingReporter display(&results, DisplayOptions());
    benchmark::RunSpecifiedBenchmarks(&display);
    benchmark::Shutdown();

    const std::vector<bench::RowOutcome> rows = bench::Evaluate(results, build);
    bench::PrintTable(std::cout, rows, build);
    if (!ratiosOut.empty()) {
        std::ofstream file(ratiosOut);
        bench::WriteRatios(file, results, rows, build);
        if (!file) {
            std::cerr << "cannot write " << ratiosOut << "\n";
            return 1;
        }
    }
    for (const auto& [name, message] : results.Errors()) {
        std::cerr << "case " << name << " did not run: " << message << "\n";
    }
    return results.Errors().empty() ? 0 : 1;
}
