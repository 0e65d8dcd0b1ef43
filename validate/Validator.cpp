/*
 * Runs a plug-in module's checks in order, either in process or each in its own child process, and
 * gathers their results, timings and figures into a `Report`. `Run` loads and describes the chosen
 * module, rejects unknown names in `only`, then calls `RunOne` for each selected check. `RunOne`
 * wraps `RunCheck` in a closure and passes it to `RunIsolated` when isolation is asked for and
 * available, or else calls it directly. A fresh child process instead receives an encoded
 * `CheckRequest` through the job registered here, reloads the library, describes the module and
 * calls the same `RunCheck`, so both paths build the context from the same strictness, seed and
 * signal names.
 */
#include "validate/Validator.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iomanip>
#include <utility>

#include "host/Plugin.h"
#include "validate/Isolation.h"

namespace validate {
namespace {

CheckOutcome RunCheck(const CheckInfo& check, const host::Plugin& plugin,
                      const host::ModuleDescription& description, const ValidatorOptions& options,
                      CheckProgress* progress) {
    // Each check gets a fresh context built from the strictness, the seed and the check's own
    // name.
    CheckContext context(plugin, description, options.strictness, options.seed, check.name);
    if (options.signals) context.ApplySignals(*options.signals);
    // `progress` must not be null. Its `step` field follows the context's step count as the check
    // runs.
    context.MirrorSteps(&progress->step);
    CheckOutcome outcome;
    // Exceptions become failures of this check alone, so the remaining checks still run.
    try {
        outcome.result = check.run(context);
    } catch (const std::exception& e) {
        outcome.result = context.Fail(std::string("the check stopped: ") + e.what());
    } catch (...) {
        outcome.result = context.Fail("the check stopped on an unknown exception");
    }
    // The name is set after the run, so the result carries the check's name whatever the check
    // returned.
    outcome.result.name = check.name;
    outcome.figures = context.figures();
    return outcome;
}

// A child started afresh loads the library again and runs the one check.
std::string RunRequestedCheck(const std::string& text, ChildProgress* progress) {
    CheckRequest request;
    CheckOutcome outcome;
    // The status is preset to failed, so every early return below reports a failure.
    outcome.result.status = CheckStatus::Failed;
    if (!DecodeRequest(text, &request)) {
        outcome.result.message = "the child process could not read which check to run";
        return EncodeOutcome(outcome);
    }
    // `check` may be null here; the chain below tests it before using it.
    const CheckInfo* check = Validator::FindCheck(request.check);
    host::LoadResult loaded = host::Plugin::Load(request.pluginPath);
    host::ModuleDescription description;
    std::string error;
    host::InstanceOptions which;
    which.moduleIndex = request.module;
    // The tests run in order: unknown check, failed load, failed description. The first that
    // applies sets the message.
    if (check == nullptr) {
        outcome.result.message = "the child process knows no check \"" + request.check + "\"";
    } else if (!loaded) {
        outcome.result.message = "the child process could not load the plug-in: " + loaded.message;
    } else if (!loaded.plugin->Describe(&description, &error, which)) {
        outcome.result.message = "the module could not be described in the child process: " + error;
    } else {
        ValidatorOptions options;
        options.strictness = request.strictness;
        options.seed = request.seed;
        options.signals = request.signals;
        options.module = request.module;
        return EncodeOutcome(RunCheck(*check, *loaded.plugin, description, options, progress));
    }
    // Reached only through one of the three failure branches.
    return EncodeOutcome(outcome);
}

// Registers `RunRequestedCheck` as the handler for child jobs of kind `kCheckJob`.
const ChildJobRegistration g_checkJob(kCheckJob, &RunRequestedCheck);

}  // namespace

Validator::Validator(ValidatorOptions options) : m_options(std::move(options)) {
    // Out-of-range strictness is pulled into 1 to 10, so 0 becomes 1 and 15 becomes 10.
    m_options.strictness = std::clamp<std::int32_t>(m_options.strictness, 1, 10);
}

// A linear search by exact name, returning the first match or null.
const CheckInfo* Validator::FindCheck(const std::string& name) {
    for (const CheckInfo& check : Checks()) {
        if (name == check.name) return &check;
    }
    return nullptr;
}

Report Validator::Run(const std::string& path) const {
    host::LoadResult loaded = host::Plugin::Load(path);
    // A failed load still reports the path, strictness and seed, with no results.
    if (!loaded) {
        Report report;
        report.pluginPath = path;
        report.strictness = m_options.strictness;
        report.seed = m_options.seed;
        report.loadError = loaded.message;
        return report;
    }
    return Run(*loaded.plugin, path);
}

Report Validator::Run(const host::Plugin& plugin, const std::string& path) const {
    Report report;
    report.pluginPath = path;
    report.strictness = m_options.strictness;
    report.seed = m_options.seed;
    report.moduleCount = m_options.moduleCount;
    report.description.moduleIndex = m_options.module;
    std::string error;
    host::InstanceOptions which;
    which.moduleIndex = m_options.module;
    if (!plugin.Describe(&report.description, &error, which)) {
        report.loadError = "the module could not be described: " + error;
        return report;
    }
    // Every name in `only` is checked before any check runs, so a misspelt name stops the run
    // instead of giving a partial report.
    for (const std::string& name : m_options.only) {
        if (FindCheck(name) == nullptr) {
            report.loadError = "no check is named \"" + name + "\"";
            return report;
        }
    }
    const auto start = std::chrono::steady_clock::now();
    // An empty `only` selects every check, and checks run in the order `Checks()` lists them.
    for (const CheckInfo& check : Checks()) {
        if (!m_options.only.empty() && std::find(m_options.only.begin(), m_options.only.end(),
                                                 check.name) == m_options.only.end()) {
            continue;
        }
        Figures figures;
        const auto begin = std::chrono::steady_clock::now();
        CheckResult result = RunOne(check, plugin, report.description, &figures);
        const auto end = std::chrono::steady_clock::now();
        // When isolated, the time also covers starting and waiting on the child process.
        result.seconds = std::chrono::duration<double>(end - begin).count();
        result.figures = figures;
        report.figures.Add(figures);
        // `end - start` is the time since the whole run began, shown in the bracket of the
        // progress line.
        if (m_options.progress != nullptr) PrintProgress(result, end - start);
        report.results.push_back(std::move(result));
    }
    return report;
}

void Validator::PrintProgress(const CheckResult& result,
                              std::chrono::steady_clock::duration elapsed) const {
    std::ostream& out = *m_options.progress;
    const double total = std::chrono::duration<double>(elapsed).count();
    out << "  [" << std::fixed << std::setprecision(1) << std::setw(6) << total << " s] "
        << std::left << std::setw(8) << CheckStatusName(result.status) << ' ' << result.name
        << std::right << ": " << result.seconds << " s";
    // The audio rate divides by at least 1 ms to avoid dividing by zero. For example, 2 s of audio
    // in 0.5 s prints 4 s/s.
    if (result.figures.audioSeconds > 0.0) {
        out << ", " << result.figures.audioSeconds << " s of audio at "
            << result.figures.audioSeconds / std::max(result.seconds, 1e-3) << " s/s";
    }
    // `defaultfloat` undoes the `fixed` set above, so later output to the stream is not left in
    // fixed notation.
    out << std::defaultfloat << std::endl;
}

CheckResult Validator::RunOne(const CheckInfo& check, const host::Plugin& plugin,
                              const host::ModuleDescription& description, Figures* figures) const {
    auto body = [&](CheckProgress* progress) {
        return RunCheck(check, plugin, description, m_options, progress);
    };
    CheckOutcome outcome;
    if (m_options.isolate && CanIsolate()) {
        // When no timeout is given it grows with strictness: strictness 5 gives 120 + 300 = 420 s.
        const std::int32_t timeout = m_options.timeoutSeconds > 0 ? m_options.timeoutSeconds
                                                                  : 120 + 60 * m_options.strictness;
        CheckRequest request;
        request.pluginPath = plugin.path();
        request.module = m_options.module;
        request.check = check.name;
        request.strictness = m_options.strictness;
        request.seed = m_options.seed;
        request.signals = m_options.signals;
        // The request is passed only for a plug-in loaded from a library, since a fresh child can
        // reload it only by path. Otherwise `RunIsolated` gets the closure alone.
        outcome = RunIsolated(body, timeout, plugin.FromLibrary() ? &request : nullptr);
    } else {
        CheckProgress progress;
        outcome = body(&progress);
    }
    // The name is set again because an isolated outcome comes back decoded from the child.
    outcome.result.name = check.name;
    *figures = outcome.figures;
    return outcome.result;
}

}  // namespace validate
