// How modhost's commands plug into the command line: each command file
// registers its subcommand, whose callback leaves the process's exit code.
#pragma once

#include <CLI/CLI.hpp>

namespace tools {

// The one table of exit statuses, for every command and every kind of
// error; ExitCodeTable() gives it for --help and the README agrees.
enum ExitCode : int {
    kExitOk = 0,
    kExitLoadFailed = 1,        // the plug-in could not be loaded (or crashed or hung loading)
    kExitModuleFailed = 2,      // loaded, but the module could not be described or failed the work
    kExitBadInput = 3,          // usage, an argument, a pin value or an input file was refused
    kExitFailed = 4,            // writing or plotting failed; nothing left behind
    kExitValidationFailed = 5,  // validate: a check failed
};

std::string ExitCodeTable();

// `info PLUGIN`: the module's texts, generation, version and pins.
void AddInfoCommand(CLI::App& app, int* exitCode);
// `render PLUGIN -o FILE ...`: audio through the plug-in into a sound file.
void AddRenderCommand(CLI::App& app, int* exitCode);
// `response PLUGIN ...`: measured magnitude and phase, as CSV and plots.
void AddResponseCommand(CLI::App& app, int* exitCode);

}  // namespace tools
