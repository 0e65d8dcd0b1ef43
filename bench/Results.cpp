/*
 * Folds the runs the reporter hands over into one result per case, keyed by the run's function
 * name. Failed runs go to a separate error map. Aggregates other than the fastest-repetition
 * statistic are dropped. A plain run is kept only while nothing is stored for its case.
 * RecordingReporter calls Add for every run before the console prints it.
 */
#include "bench/Results.h"

#include "bench/Register.h"
#include "bench/Samples.h"

namespace bench {

void Results::Add(const benchmark::BenchmarkReporter::Run& run) {
    const std::string name = run.run_name.function_name;
    if (run.error_occurred) {
        m_errors[name] = run.error_message;
        return;
    }
    // With repetitions the first repetition's run is stored, the later ones are skipped, and the
    // "min" aggregate then replaces it.
    const bool aggregate = run.run_type == benchmark::BenchmarkReporter::Run::RT_Aggregate;
    if (aggregate && run.aggregate_name != kFastestStatistic) return;
    // A single run stands until the repetitions' fastest arrives.
    if (!aggregate && m_cases.count(name) != 0) return;

    CaseResult result;
    // Each multiplier is units per second, so for a run in microseconds this is 1e9 / 1e6 = 1000,
    // and 3.2 µs becomes 3200 ns.
    const double toNs = benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                        benchmark::GetTimeUnitMultiplier(run.time_unit);
    result.cpuNs = run.GetAdjustedCPUTime() * toNs;
    result.realNs = run.GetAdjustedRealTime() * toNs;
    const auto counter = run.counters.find(kPerSample);
    // The counter holds seconds per sample, so 3.4e-9 becomes 3.4 ns; without it the field stays
    // 0.
    if (counter != run.counters.end()) result.nsPerSample = counter->second.value * 1e9;
    result.fastestOfRepetitions = aggregate;
    m_cases[name] = result;
}

// The pointer refers to the stored entry, so a later Add for the same name changes what it reads.
const CaseResult* Results::Find(const std::string& name) const {
    const auto found = m_cases.find(name);
    return found != m_cases.end() ? &found->second : nullptr;
}

void RecordingReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) m_results->Add(run);
    ConsoleReporter::ReportRuns(runs);
}

}  // namespace bench
