// What a validation run found: one result per named check, the figures of
// what was exercised, and the seed and strictness that replay it.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "host/Description.h"

namespace validate {

enum class CheckStatus : std::int32_t {
    Passed = 0,
    Warning = 1,  // passed, with something a host should know about
    Skipped = 2,  // could not run here; the message says why
    Failed = 3,
};

const char* CheckStatusName(CheckStatus status);

// What the checks exercised.
struct Figures {
    std::uint64_t instances = 0;  // instances created
    std::uint64_t blocks = 0;     // process calls into the module
    std::uint64_t events = 0;     // timed events delivered
    std::uint64_t samples = 0;    // samples produced by the module
    double audioSeconds = 0.0;    // those samples' length at their sample rates
    void Add(const Figures& other);
};

struct CheckResult {
    std::string name;
    CheckStatus status = CheckStatus::Passed;
    // Failed or warning: what went wrong and where. Skipped: the reason.
    // Passed: what was measured, if anything.
    std::string message;
    // The step of the check at which it failed or warned (-1: none); with the
    // run's seed and strictness it replays the failure.
    std::int64_t step = -1;
    double seconds = 0.0;  // time the check took
    Figures figures;       // what this check exercised
};

struct Report {
    std::string pluginPath;
    host::ModuleDescription description;  // empty when the plug-in could not be described
    std::int32_t strictness = 0;
    std::uint64_t seed = 0;
    std::vector<CheckResult> results;
    Figures figures;
    std::string loadError;         // set when the plug-in could not be loaded or described
    std::int32_t moduleCount = 1;  // modules in the library; description.moduleIndex is this one

    bool Passed() const;  // loaded, and no check failed
    std::int32_t Count(CheckStatus status) const;
    const CheckResult* Find(const std::string& name) const;
    // The command that runs `result`'s check again as this run did.
    std::string ReplayCommand(const CheckResult& result) const;
    // The report for people: a line per check, a replay command for each
    // failure and warning, the figures and a summary.
    void Print(std::ostream& out) const;
};

}  // namespace validate
