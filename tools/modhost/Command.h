// How modhost's commands plug into the command line: each command file
// registers its subcommand, whose callback leaves the process's exit code.
#pragma once

#include <CLI/CLI.hpp>

namespace tools {

enum ExitCode : int {
    kExitOk = 0,
    kExitLoadFailed = 1,    // the plug-in could not be loaded
    kExitModuleFailed = 2,  // loaded, but the module refused what was asked
};

// `info PLUGIN`: the module's texts, generation, version and pins.
void AddInfoCommand(CLI::App& app, int* exitCode);

}  // namespace tools
