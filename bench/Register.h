// Registers a case under its name (CaseNames.h) with one more statistic
// over its repetitions: "min", the fastest repetition. The targets read the
// fastest one: load from other processes only ever slows a run down, so the
// fastest repetition is the closest to the code's own speed.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace bench {

inline constexpr const char* kFastestStatistic = "min";

inline double FastestRepetition(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

template <class Function>
benchmark::internal::Benchmark* Register(const std::string& name, Function&& function) {
    return benchmark::RegisterBenchmark(name.c_str(), std::forward<Function>(function))
        ->ComputeStatistics(kFastestStatistic, &FastestRepetition);
}

}  // namespace bench
