// modhost validate PLUGIN [--strictness 1..10] [--seed N] [--only CHECK]...
#include "tools/ValidateCommand.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "host/Plugin.h"
#include "host/Validator.h"
#include "tools/modhost/Command.h"

namespace tools {
namespace {

// seedGiven exists because 0 is also a seed a user may give; the callback sets it from the option
// count.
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
};

void ListChecks(std::ostream& out) {
    for (const host::CheckInfo& check : host::Validator::Checks()) {
        out << check.name << "\n    " << check.description << "\n";
    }
}

// --list answers before the path is checked, so it needs no PLUGIN.
int RunValidate(const ValidateArguments& arguments) {
    if (arguments.list) {
        ListChecks(std::cout);
        return kExitOk;
    }
    if (arguments.path.empty()) {
        std::cerr << "modhost validate: PLUGIN is required\n";
        return kExitLoadFailed;
    }
    host::ValidatorOptions options;
    options.strictness = arguments.strictness;
    options.seed = arguments.seed;
    if (!arguments.seedGiven) {
        // A fresh seed each run, printed in the report so the run can be replayed.
        options.seed = static_cast<std::uint64_t>(
                           std::chrono::system_clock::now().time_since_epoch().count()) %
                       1000000000ull;
    }
    options.only = arguments.only;
    // Checks run isolated unless --in-process is given.
    options.isolate = !arguments.inProcess;
    options.timeoutSeconds = arguments.timeout;
    if (!arguments.quiet) options.progress = &std::cerr;

    host::LoadResult loaded = host::Plugin::Load(arguments.path);
    if (!loaded) {
        std::cerr << "modhost: " << loaded.message << '\n';
        return kExitLoadFailed;
    }
    const host::Validator validator(options);
    const host::ValidationReport report = validator.Run(*loaded.plugin, arguments.path);
    report.Print(std::cout);
    // A plug-in that fails to load at all ends with kExitLoadFailed above; a module that loads but
    // whose report carries a load error ends with kExitModuleFailed.
    if (!report.loadError.empty()) return kExitModuleFailed;
    return report.Passed() ? kExitOk : kExitValidationFailed;
}

}  // namespace

void AddValidateCommand(CLI::App& app, int* exitCode) {
    CLI::App* validate = app.add_subcommand(
        "validate",
        "Check a plug-in as a demanding host would: description, lifecycle, processing, output, "
        "real-time safety and sleep; exit status 0 when every check passed (warnings allowed), "
        "5 when one failed");
    // Shared so the callback, which runs after parsing and after this function has returned, still
    // owns the fields CLI11 writes into.
    auto arguments = std::make_shared<ValidateArguments>();
    validate->add_option("PLUGIN", arguments->path, "Path of the plug-in library");
    validate
        ->add_option("--strictness", arguments->strictness,
                     "1 (quick) to 10 (thorough): how much each check runs")
        ->check(CLI::Range(1, 10));
    validate->add_option("--seed", arguments->seed,
                         "Seed of every random choice; a report's seed replays its run");
    std::vector<std::string> names;
    // The current check names feed IsMember, so --only rejects any name the validator does not
    // have.
    for (const host::CheckInfo& check : host::Validator::Checks()) names.push_back(check.name);
    validate->add_option("--only", arguments->only, "Run only this check (repeatable)")
        ->check(CLI::IsMember(names));
    validate->add_flag("--in-process", arguments->inProcess,
                       "Run the checks in this process: a crash ends the run");
    validate->add_option("--timeout", arguments->timeout,
                         "Seconds each check may run before it fails (default by strictness)");
    validate->add_flag("--quiet", arguments->quiet, "No progress lines on standard error");
    validate->add_flag("--list", arguments->list, "List the checks with their descriptions");
    validate->callback([arguments, exitCode, validate] {
        arguments->seedGiven = validate->count("--seed") > 0;
        *exitCode = RunValidate(*arguments);
    });
}

}  // namespace tools
