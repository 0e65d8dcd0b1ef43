// How modhost's commands plug into the command line: each command file
// registers its subcommand, whose callback leaves the process's exit code.
#pragma once

#include <CLI/CLI.hpp>

#include "tools/modhost/ExitStatus.h"

namespace tools {

// `info PLUGIN`: the module's texts, generation, version and pins.
void AddInfoCommand(CLI::App& app, int* exitCode);
// `render PLUGIN -o FILE ...`: audio through the plug-in into a sound file.
void AddRenderCommand(CLI::App& app, int* exitCode);
// `response PLUGIN ...`: measured magnitude and phase, as CSV and plots.
void AddResponseCommand(CLI::App& app, int* exitCode);

}  // namespace tools
