// How modhost's commands plug into the command line: each command file
// registers its subcommand, whose callback leaves the process's exit code.
#pragma once

#include <CLI/CLI.hpp>

namespace tools {

enum ExitCode : int {
    kExitOk = 0,
    kExitLoadFailed = 1,    // the plug-in could not be loaded
    kExitModuleFailed = 2,  // loaded, but the module refused what was asked
    kExitBadInput = 3,      // an argument, pin value or input file was refused; nothing written
    kExitFailed = 4,        // writing or plotting failed; nothing left behind
};

// `info PLUGIN`: the module's texts, generation, version and pins.
void AddInfoCommand(CLI::App& app, int* exitCode);
// `render PLUGIN -o FILE ...`: audio through the plug-in into a sound file.
void AddRenderCommand(CLI::App& app, int* exitCode);
// `response PLUGIN ...`: measured magnitude and phase, as CSV and plots.
void AddResponseCommand(CLI::App& app, int* exitCode);

}  // namespace tools
