// modhost validate PLUGIN [--strictness 1..10] [--seed N] [--only CHECK]...
#include "tools/modhost/ValidateCommand.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/Plugin.h"
#include "host/Text.h"
#include "tools/modhost/Command.h"
#include "tools/modhost/CommandError.h"
#include "tools/modhost/CrashExit.h"
#include "tools/modhost/LoadedPlugin.h"
#include "tools/modhost/ModuleChoice.h"
#include "tools/modhost/ParseText.h"
#include "tools/modhost/PluginSearch.h"
#include "tools/modhost/ProfileSummary.h"
#include "tools/modhost/ReportJson.h"
#include "tools/modhost/RunCommand.h"
#include "validate/ChildProcess.h"
#include "validate/Validator.h"

namespace tools {
namespace {

// Options parsed for one validate run; AddValidateCommand binds CLI11 options to these fields. A
// timeout of 0 means none was given, which RunValidate turns into kProbeSeconds for loading.
// seedGiven is set in the callback rather than by the parser, because 0 is itself a valid seed and
// cannot mark "absent".
struct ValidateArguments {
    std::string path;
    std::int32_t strictness = 5;
    std::uint64_t seed = 0;
    bool seedGiven = false;
    std::vector<std::string> only;
    bool inProcess = false;
    std::int32_t timeout = 0;
    bool quiet = false;
    bool list = false;
    bool json = false;
    std::string module;
};

// Lists the checks in the order Validator::Checks() returns them, either as a JSON array of
// name/description objects or as a name line followed by an indented description line.
void ListChecks(std::ostream& out, bool json) {
    if (json) {
        nlohmann::ordered_json checks = nlohmann::ordered_json::array();
        for (const validate::CheckInfo& check : validate::Validator::Checks()) {
            checks.push_back({{"name", check.name}, {"description", check.description}});
        }
        out << checks.dump(2) << '\n';
        return;
    }
    for (const validate::CheckInfo& check : validate::Validator::Checks()) {
        out << check.name << "\n    " << check.description << "\n";
    }
}

void PrintReport(const validate::Report& report, bool json) {
    if (json) {
        // The replace error handler makes nlohmann write invalid UTF-8 in report strings (a
        // plug-in's own names or messages, say) as U+FFFD instead of throwing type_error in the
        // middle of the output.
        std::cout << ReportToJson(report).dump(2, ' ', false,
                                               nlohmann::ordered_json::error_handler_t::replace)
                  << '\n';
    } else {
        report.Print(std::cout);
    }
}

// One module: its report; several: an array of reports in JSON, and the
// reports one after another for people.
void PrintReports(const std::vector<validate::Report>& reports, bool json) {
    // A single report is printed as one object, not as an array of one, so a one-module JSON
    // report has the same shape as before modules were counted.
    if (reports.size() == 1) {
        PrintReport(reports.front(), json);
        return;
    }
    if (json) {
        nlohmann::ordered_json all = nlohmann::ordered_json::array();
        for (const validate::Report& report : reports) all.push_back(ReportToJson(report));
        std::cout << all.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << '\n';
        return;
    }
    for (std::size_t k = 0; k < reports.size(); ++k) {
        if (k > 0) std::cout << '\n';
        reports[k].Print(std::cout);
    }
}

// Runs the whole command: list or load, then one Validator run per chosen module, then print every
// report, then pick the exit status. Errors thrown as CommandError reach RunCommand, which prints
// them and chooses the status.
int RunValidate(ValidateArguments arguments) {
    if (arguments.list) {
        ListChecks(std::cout, arguments.json);
        return kExitOk;
    }
    // This comes after the --list branch, so `modhost validate --list` needs no plug-in.
    if (arguments.path.empty()) throw InputError("PLUGIN is required (or --list)");
    validate::ValidatorOptions options;
    options.strictness = arguments.strictness;
    options.seed = arguments.seed;
    // Example: a clock count of 1700000000123456789 gives seed 123456789. The modulo keeps a
    // generated seed to at most nine digits.
    if (!arguments.seedGiven) {
        // A fresh seed each run, printed in the report so the run can be replayed.
        options.seed = static_cast<std::uint64_t>(
                           std::chrono::system_clock::now().time_since_epoch().count()) %
                       1000000000ull;
    }
    options.only = arguments.only;
    options.isolate = !arguments.inProcess;
    options.timeoutSeconds = arguments.timeout;
    // Progress goes to standard error, so standard output carries nothing but the report, and
    // --json output stays parseable.
    if (!arguments.quiet) options.progress = &std::cerr;

    LoadedPlugin loaded;
    try {
        // The report and its replay commands name the file that was checked.
        arguments.path = FindPlugin(arguments.path);
        loaded =
            LoadPlugin(arguments.path, arguments.timeout > 0 ? arguments.timeout : kProbeSeconds,
                       arguments.module);
    } catch (const CommandError& e) {
        // The JSON report tells of the failure too; the message and the
        // status are RunCommand's.
        if (arguments.json) {
            // A report with only the path, strictness, seed and loadError filled in, so JSON
            // readers get the failure in the usual shape before the exception is rethrown.
            validate::Report report;
            report.pluginPath = arguments.path;
            report.strictness = options.strictness;
            report.seed = options.seed;
            report.loadError = e.what();
            PrintReport(report, true);
        }
        // Rethrown so that RunCommand, not this function, prints the message and chooses the exit
        // status.
        throw;
    }
    // Checks run in child processes of their own unless --in-process, or a
    // system without them, puts them here, where a crash fails the check
    // running and ends the run.
    if (arguments.inProcess || !validate::CanRunInChild()) {
        // Only installed when the checks share this process; with child processes a crash is
        // caught per check.
        ExitOnCrash("validate", kExitValidationFailed);
    }
    // Without --module, every module of the library, a report each.
    std::vector<std::int32_t> modules = {loaded.description.moduleIndex};
    if (arguments.module.empty()) {
        modules.clear();
        for (const host::ModuleDescription& module : loaded.modules) {
            modules.push_back(module.moduleIndex);
        }
    }
    // Counts all loaded modules, even when --module narrows the run to one.
    options.moduleCount = static_cast<std::int32_t>(loaded.modules.size());
    // Which audio inputs carry signals, as each module's profile says.
    const std::vector<std::optional<host::Profile>> profiles =
        ModuleProfiles(arguments.path, loaded.modules);
    std::vector<validate::Report> reports;
    for (const std::int32_t module : modules) {
        options.module = module;
        // Profiles are looked up by module index, and at() throws std::out_of_range when an index
        // is past the end of the list.
        const std::optional<host::Profile>& profile = profiles.at(static_cast<std::size_t>(module));
        // options is reused from one module to the next. Setting signals each time, to nullopt
        // when there is no profile, keeps one module's signals from carrying over to the next.
        options.signals = profile ? profile->signals : std::nullopt;
        reports.push_back(validate::Validator(options).Run(*loaded.plugin, arguments.path));
    }
    PrintReports(reports, arguments.json);
    // Every report has already been printed at this point. The first load error found returns
    // kExitModuleFailed, which outranks a failed check; otherwise any failed report gives
    // kExitValidationFailed.
    bool passed = true;
    for (const validate::Report& report : reports) {
        if (!report.loadError.empty()) return kExitModuleFailed;
        passed = passed && report.Passed();
    }
    return passed ? kExitOk : kExitValidationFailed;
}

// A seed is any unsigned 64-bit number; the parser would wrap a negative
// one and take a larger one for the largest, so that the report's seed would
// not be the one given.
CLI::Validator SeedValidator() {
    return CLI::Validator(
        [](std::string& text) {
            // CLI11 treats an empty returned string as acceptance and any other string as the
            // error message.
            const std::string refused = "a seed is a whole number from 0 to 18446744073709551615";
            const std::string digits = host::Trim(text);
            // Checked on a trimmed copy, so the text the parser stores is left as it is. Example:
            // "-1" fails here on the '-'; "18446744073709551616" passes the digit test but sets
            // ERANGE below.
            if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
                return refused;
            }
            errno = 0;
            (void)std::strtoull(digits.c_str(), nullptr, 10);
            return errno == ERANGE ? refused : std::string();
        },
        "SEED");
}

}  // namespace

// Registers the validate subcommand on app. The callback runs after parsing and stores the run's
// status in *exitCode.
void AddValidateCommand(CLI::App& app, int* exitCode) {
    CLI::App* validate = app.add_subcommand(
        "validate",
        "Check a plug-in as a demanding host would: description, lifecycle, processing, output, "
        "real-time safety and sleep; exit status 0 when every check passed (warnings allowed), "
        "5 when one failed");
    validate->footer(
        "The plug-in is loaded and described in a child process first, and each check runs in\n"
        "a child process of its own: a plug-in that crashes or hangs while loading gives exit\n"
        "status 1, while describing itself 2, and in a check fails that check.\n"
        "Progress lines on standard error: time since the start, status, check, its time and\n"
        "the audio it processed per second. --json prints the report as JSON on standard\n"
        "output: every check with its status, message, seed, step, replay command and figures.\n"
        "A library of several modules gets a report per module (in JSON an array of them),\n"
        "unless --module names one; the exit status is the worst of them.");
    // Shared so that the callback, which outlives this function, keeps the fields the options were
    // bound to.
    auto arguments = std::make_shared<ValidateArguments>();
    AddPluginArgument(*validate, &arguments->path);
    AddModuleOption(*validate, &arguments->module);
    validate
        ->add_option("--strictness", arguments->strictness,
                     "1 (quick) to 10 (thorough): how much each check runs")
        ->check(CLI::Range(1, 10));
    validate
        ->add_option("--seed", arguments->seed,
                     "Seed of every random choice; a report's seed replays its run")
        ->check(SeedValidator());
    // --only accepts exactly the names Validator::Checks() reports, the same list that --list
    // prints.
    std::vector<std::string> names;
    for (const validate::CheckInfo& check : validate::Validator::Checks()) {
        names.push_back(check.name);
    }
    validate->add_option("--only", arguments->only, "Run only this check (repeatable)")
        ->check(CLI::IsMember(names));
    validate->add_flag("--in-process", arguments->inProcess,
                       "Run the checks in this process: a crash ends the run");
    validate
        ->add_option("--timeout", arguments->timeout,
                     "Seconds each check, and loading and describing, may run before they fail "
                     "(default by strictness; loading: 20)")
        ->check(CLI::Range(1, 86400));
    validate->add_flag("-q,--quiet", arguments->quiet, "No progress lines on standard error");
    validate->add_flag("--json", arguments->json, "The report (or --list) as JSON");
    validate->add_flag("--list", arguments->list, "List the checks with their descriptions");
    // count("--seed") is read at callback time, after parsing, which is the only point where it is
    // known whether the flag appeared.
    validate->callback([arguments, exitCode, validate] {
        arguments->seedGiven = validate->count("--seed") > 0;
        *exitCode = RunCommand("validate", [&] { return RunValidate(*arguments); });
    });
}

}  // namespace tools
