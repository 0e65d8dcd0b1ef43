// modhost: a command-line host for the module plug-ins.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>

#include "tools/modhost/CommandLine.h"
#include "tools/modhost/ExitStatus.h"
#include "tools/modhost/RunCommand.h"
#include "tools/modhost/StandardStreams.h"
#include "validate/ChildProcess.h"

namespace {

// A typo in the command gets its own message, not a list of unexpected arguments.
bool UnknownCommand(const CLI::App& app, int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') return false;
    std::string names;
    for (const CLI::App* command : app.get_subcommands({})) {
        if (command->get_name() == argv[1]) return false;
        names += (names.empty() ? "" : ", ") + command->get_name();
    }
    std::cerr << "modhost: unknown command '" << argv[1] << "' (commands: " << names
              << "; modhost --help tells more)\n";
    return true;
}

// Builds the command line and runs the command it names; `command` learns
// which, for the messages of the end.
int Run(int argc, char** argv, std::string* command) {
    int exitCode = tools::kExitOk;
    const std::unique_ptr<CLI::App> commandLine = tools::MakeCommandLine(&exitCode);
    CLI::App& app = *commandLine;
    if (UnknownCommand(app, argc, argv)) return tools::kExitBadInput;
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);  // --help, --version
    } catch (const CLI::ParseError& e) {
        std::cerr << "modhost: " << e.what() << "\n(modhost --help tells the usage)\n";
        return tools::kExitBadInput;
    }
    for (const CLI::App* parsed : app.get_subcommands()) *command = parsed->get_name();
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    // Where a child process is this program started again (Windows), it
    // runs its one job and ends here.
    validate::RunChildIfAsked(argc, argv);
    tools::GuardStandardStreams();
    std::string command;
    // The commands run their own bodies through RunCommand; this one catches
    // what the parser and the set-up around them throw.
    const int status = tools::RunCommand("", [&] { return Run(argc, argv, &command); });
    return tools::FinishStandardOutput(command, status);
}
