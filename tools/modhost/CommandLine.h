// modhost's command line: the application with every command and option.
// The program parses with it, and the man page and the bash completion are
// written from it at build time, so that none of the three can drift.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>

namespace tools {

// The commands' callbacks leave their exit status in `*exitCode`, which
// must outlive the application.
std::unique_ptr<CLI::App> MakeCommandLine(int* exitCode);

}  // namespace tools
