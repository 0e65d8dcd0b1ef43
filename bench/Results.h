// What one run of the benchmark program measured, case by case, collected
// from the reports as they come: with repetitions the fastest repetition
// (Register.h) stands for the case, without them the single run does.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

struct CaseResult {
    double cpuNs = 0.0;        // CPU time per iteration
    double realNs = 0.0;       // wall (or manual) time per iteration
    double nsPerSample = 0.0;  // CPU time per sample; 0 for cases without samples
    bool fastestOfRepetitions = false;
};

class Results {
public:
    void Add(const benchmark::BenchmarkReporter::Run& run);
    // The case registered under `name`, or null when it did not run.
    const CaseResult* Find(const std::string& name) const;
    const std::map<std::string, CaseResult>& All() const { return m_cases; }
    // Cases that stopped with an error, with the message.
    const std::map<std::string, std::string>& Errors() const { return m_errors; }

private:
    std::map<std::string, CaseResult> m_cases;
    std::map<std::string, std::string> m_errors;
};

// The console display that also hands every run to a Results.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    RecordingReporter(Results* results, OutputOptions options)
        : ConsoleReporter(options), m_results(results) {}
    void ReportRuns(const std::vector<Run>& runs) override;

private:
    Results* m_results;
};

}  // namespace bench
