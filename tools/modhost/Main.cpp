// modhost: a command-line host for the module plug-ins.
#include <CLI/CLI.hpp>
#include <cstring>
#include <iostream>
#include <string>

#include "tools/modhost/Command.h"
#include "tools/modhost/RunCommand.h"
#include "tools/modhost/StandardStreams.h"
#include "tools/modhost/ValidateCommand.h"

namespace tools {

std::string ExitCodeTable() {
    return "Exit status:\n"
           "  0  done (validate: no check failed; warnings allowed)\n"
           "  1  the plug-in cannot be loaded: missing, not readable for you (permission\n"
           "     denied), no library, no module entries, or it crashed or hung while loading\n"
           "  2  the module cannot be described (it refused, crashed or hung), or the work\n"
           "     failed: no instance, a module that crashed while it ran, a response that does\n"
           "     not settle, a non-linear module, or an unforeseen error such as running out\n"
           "     of memory\n"
           "  3  bad usage or input: an unknown command or option, a missing or refused\n"
           "     argument, pin value or input file; nothing is written\n"
           "  4  writing or plotting failed, standard output included; no partial file is left\n"
           "     (a response whose plot failed keeps its CSV)\n"
           "  5  validate: a check failed\n";
}

}  // namespace tools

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
    CLI::App app{"modhost: load a module plug-in and work with it as a host does"};
    app.require_subcommand(1);
    app.set_version_flag("--version", "modhost " MODHOST_VERSION);
    app.footer("Run `modhost COMMAND --help` for a command's options.\n\n" +
               tools::ExitCodeTable());
    int exitCode = tools::kExitOk;
    tools::AddInfoCommand(app, &exitCode);
    tools::AddRenderCommand(app, &exitCode);
    tools::AddResponseCommand(app, &exitCode);
    tools::AddValidateCommand(app, &exitCode);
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
    tools::GuardStandardStreams();
    std::string command;
    // The commands run their own bodies through RunCommand; this one catches
    // what the parser and the set-up around them throw.
    const int status = tools::RunCommand("", [&] { return Run(argc, argv, &command); });
    return tools::FinishStandardOutput(command, status);
}
