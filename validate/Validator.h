// The plug-in validator: loads a plug-in of either frame generation and runs
// the named checks (validate/Check.h) against it, more and longer as
// the strictness rises, every random choice drawn from the seed so that any
// run can be replayed. Used by `modhost validate` and by the tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "validate/Check.h"
#include "validate/Report.h"

namespace validate {

struct ValidatorOptions {
    std::int32_t strictness = 5;  // 1 (quick) to 10 (thorough)
    std::uint64_t seed = 1;
    std::vector<std::string> only;  // run just these checks; all when empty
    // Run each check in its own child process (where the platform can), so a
    // crash or a hang fails that check and the run goes on.
    bool isolate = false;
    std::int32_t timeoutSeconds = 0;  // per isolated check; 0: by strictness
    // The audio inputs (names as shown) that carry signals, as the module's
    // profile names them; absent: the first audio input alone.
    std::optional<std::vector<std::string>> signals;
    std::int32_t module = 0;       // which module of the library (host::Plugin::ModuleCount)
    std::int32_t moduleCount = 1;  // how many the library offers, for the replay commands
    // A line per check as it ends: the time since the run began, its status,
    // its own time and the audio it processed per second.
    std::ostream* progress = nullptr;
};

class Validator {
public:
    explicit Validator(ValidatorOptions options);

    // Loads the plug-in at `path` and validates it.
    Report Run(const std::string& path) const;
    // Validates a plug-in already loaded (or made of entries linked into the
    // program); `path` only names it in the report.
    Report Run(const host::Plugin& plugin, const std::string& path) const;

    static const std::vector<CheckInfo>& Checks() { return AllChecks(); }
    static const CheckInfo* FindCheck(const std::string& name);

private:
    void PrintProgress(const CheckResult& result,
                       std::chrono::steady_clock::duration elapsed) const;
    CheckResult RunOne(const CheckInfo& check, const host::Plugin& plugin,
                       const host::ModuleDescription& description, Figures* figures) const;

    ValidatorOptions m_options;
};

}  // namespace validate
