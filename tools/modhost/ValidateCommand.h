// `modhost validate PLUGIN [--strictness 1..10] [--seed N]`: runs the
// validator's named checks against a plug-in and prints the report.
#pragma once

#include <CLI/CLI.hpp>

namespace tools {

void AddValidateCommand(CLI::App& app, int* exitCode);

}  // namespace tools
