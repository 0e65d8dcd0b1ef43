#include "bench/OpenBench.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "bench/CaseNames.h"
#include "bench/FilterRig.h"
#include "bench/Register.h"
#include "filter/Module.h"

namespace bench {
namespace {

se_sdk::HostWord Dispatch(filter::Module* module, std::int32_t opcode, float opt = 0.0f) {
    se_sdk::ModuleRecord* record = module->getRecord();
    return record->dispatcher(record, opcode, 0, 0, nullptr, opt);
}

// Creates a module with the rate set: the state a host opens it in.
filter::Module* Create() {
    auto* module = new filter::Module(&FilterHostCallback);
    Dispatch(module, se_sdk::SEMOD_SET_SAMPLE_RATE, FilterRig::kSampleRate);
    return module;
}

double TimedOpenNs(filter::Module* module) {
    const auto start = std::chrono::steady_clock::now();
    Dispatch(module, se_sdk::SEMOD_OPEN);
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count();
}

#if !defined(_WIN32)
// Runs this program again to open a module in a fresh process; answers the
// nanoseconds it printed, or a negative number when that failed.
// This program's path, quoted for the shell; empty when unknown.
std::string QuotedSelfPath() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    std::string quoted = "'";
    for (ssize_t i = 0; i < length; ++i) {
        if (path[i] == '\'') {
            quoted += "'\\''";
        } else {
            quoted += path[i];
        }
    }
    return quoted + "'";
}

double FirstOpenInNewProcessNs() {
    const std::string self = QuotedSelfPath();
    if (self.empty()) return -1.0;
    const std::string command = self + " " + kFirstOpenFlag;
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr) return -1.0;
    double ns = -1.0;
    if (std::fscanf(child, "%lf", &ns) != 1) ns = -1.0;
    if (pclose(child) != 0) ns = -1.0;
    return ns;
}

void RunFirstOpen(benchmark::State& state) {
    for (auto _ : state) {
        const double ns = FirstOpenInNewProcessNs();
        if (ns < 0.0) {
            state.SkipWithError("the program could not be run again to open a first module");
            break;
        }
        state.SetIterationTime(ns * 1e-9);
    }
}
#endif

// Nine instances open at the rate; each iteration opens a tenth and closes it.
void RunTenthOpen(benchmark::State& state) {
    std::vector<filter::Module*> open;
    for (int i = 0; i < 9; ++i) {
        open.push_back(Create());
        Dispatch(open.back(), se_sdk::SEMOD_OPEN);
    }
    for (auto _ : state) {
        filter::Module* tenth = Create();
        state.SetIterationTime(TimedOpenNs(tenth) * 1e-9);
        Dispatch(tenth, se_sdk::SEMOD_CLOSE);
    }
    for (filter::Module* module : open) Dispatch(module, se_sdk::SEMOD_CLOSE);
}

const bool registered = [] {
#if !defined(_WIN32)
    // A process start per iteration: a fixed count keeps the case short.
    Register(names::kOpenFirst, &RunFirstOpen)->UseManualTime()->Iterations(40);
#endif
    Register(names::kOpenTenth, &RunTenthOpen)->UseManualTime();
    return true;
}();

}  // namespace

double MeasureOpenNs() {
    filter::Module* module = Create();
    const double ns = TimedOpenNs(module);
    Dispatch(module, se_sdk::SEMOD_CLOSE);
    return ns;
}

}  // namespace bench
