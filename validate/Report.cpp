/*
 * Turns a validation run's check results into a pass or fail verdict, counts by status, lookups by
 * check name and a printed report. Print writes a header naming the plug-in, module, strictness
 * and seed, then one aligned line per result. Each failure or warning gets a second line with a
 * command that ReplayCommand builds from the same path, strictness and seed. A load error cuts the
 * report short after the header.
 */
#include "validate/Report.h"

#include <algorithm>
#include <iomanip>

namespace validate {

const char* CheckStatusName(CheckStatus status) {
    switch (status) {
        case CheckStatus::Passed:
            return "passed";
        case CheckStatus::Warning:
            return "warning";
        case CheckStatus::Skipped:
            return "skipped";
        case CheckStatus::Failed:
            return "FAILED";
    }
    // Reached only for a value outside the four enumerators, such as a status cast from the
    // integer 7.
    return "?";
}

void Figures::Add(const Figures& other) {
    instances += other.instances;
    blocks += other.blocks;
    events += other.events;
    samples += other.samples;
    audioSeconds += other.audioSeconds;
}

// A load error fails the report even with no results; with no load error and no results, it
// passes.
bool Report::Passed() const { return loadError.empty() && Count(CheckStatus::Failed) == 0; }

std::int32_t Report::Count(CheckStatus status) const {
    std::int32_t count = 0;
    for (const CheckResult& result : results) {
        if (result.status == status) ++count;
    }
    return count;
}

const CheckResult* Report::Find(const std::string& name) const {
    for (const CheckResult& result : results) {
        // The first result with the name wins when two share it.
        if (result.name == name) return &result;
    }
    return nullptr;
}

std::string Report::ReplayCommand(const CheckResult& result) const {
    // The flag appears only for a library with several modules; e.g. moduleCount 3 and moduleIndex
    // 1 give " --module 1".
    const std::string module =
        moduleCount > 1 ? " --module " + std::to_string(description.moduleIndex) : "";
    return "modhost validate " + pluginPath + module + " --strictness " +
           std::to_string(strictness) + " --seed " + std::to_string(seed) + " --only " +
           result.name;
}

void Report::Print(std::ostream& out) const {
    out << "Validating " << pluginPath;
    if (moduleCount > 1) {
        out << " module " << description.moduleIndex << " of " << moduleCount;
    }
    if (!description.name.empty()) {
        out << " (\"" << description.name << "\", generation "
            << static_cast<std::int32_t>(description.generation) << ")";
    }
    out << " at strictness " << strictness << ", seed " << seed << "\n";
    if (!loadError.empty()) {
        out << "  cannot validate: " << loadError << "\n";
        return;
    }
    // The name column is as wide as the longest name, so the time column lines up; e.g. names
    // "open" and "events" give width 6.
    std::size_t width = 0;
    for (const CheckResult& result : results) width = std::max(width, result.name.size());
    for (const CheckResult& result : results) {
        // std::left, std::fixed and the precision of 1 stay set on `out` after Print returns; only
        // the alignment is switched back to right for the time.
        out << "  " << std::left << std::setw(8) << CheckStatusName(result.status) << ' '
            << std::setw(static_cast<int>(width)) << result.name << std::right << ' ' << std::fixed
            << std::setprecision(1) << std::setw(6) << result.seconds << " s";
        if (!result.message.empty()) out << "  " << result.message;
        out << "\n";
        if (result.status == CheckStatus::Failed || result.status == CheckStatus::Warning) {
            out << "           seed " << seed << ", step " << result.step
                << "; replay: " << ReplayCommand(result) << "\n";
        }
    }
    out << "Exercised " << figures.instances << " instances, " << figures.blocks
        << " process calls, " << figures.events << " events, " << figures.samples << " samples\n";
    // Passed() also looks at loadError, which is empty here because of the early return above;
    // each Count walks the whole result list again.
    out << "Result: " << (Passed() ? "PASSED" : "FAILED") << " (" << Count(CheckStatus::Passed)
        << " passed, " << Count(CheckStatus::Warning) << " warnings, "
        << Count(CheckStatus::Skipped) << " skipped, " << Count(CheckStatus::Failed)
        << " failed)\n";
}

}  // namespace validate
