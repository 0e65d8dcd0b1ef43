#include "bench/Results.h"

#include "bench/Samples.h"

namespace bench {

void Results::Add(const benchmark::BenchmarkReporter::Run& run) {
    const std::string name = run.run_name.function_name;
    if (run.error_occurred) {
        m_errors[name] = run.error_message;
        return;
    }
    const bool median = run.run_type == benchmark::BenchmarkReporter::Run::RT_Aggregate;
    if (median && run.aggregate_name != "median") return;
    auto found = m_cases.find(name);
    if (!median && found != m_cases.end()) return;  // the first repetition stands until the median

    CaseResult result;
    const double toNs = benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                        benchmark::GetTimeUnitMultiplier(run.time_unit);
    result.cpuNs = run.GetAdjustedCPUTime() * toNs;
    result.realNs = run.GetAdjustedRealTime() * toNs;
    const auto counter = run.counters.find(kPerSample);
    if (counter != run.counters.end()) result.nsPerSample = counter->second.value * 1e9;
    result.fromMedian = median;
    m_cases[name] = result;
}

const CaseResult* Results::Find(const std::string& name) const {
    const auto found = m_cases.find(name);
    return found != m_cases.end() ? &found->second : nullptr;
}

void RecordingReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) m_results->Add(run);
    ConsoleReporter::ReportRuns(runs);
}

}  // namespace bench
