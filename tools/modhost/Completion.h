// modhost's bash completion, written from the command line itself: the
// commands at the first word, each command's options after it, file names
// for the plug-in and the options that take files, the choices of options
// limited to a list, and the names of the modules the plug-in search finds.
#pragma once

#include <CLI/CLI.hpp>
#include <ostream>

namespace tools {

void WriteCompletion(const CLI::App& app, std::ostream& out);

}  // namespace tools
