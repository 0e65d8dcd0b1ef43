// modhost(1), written in roff from the command line itself: the commands
// with their options, descriptions and footers, the plug-in search, and
// the table of exit statuses.
#pragma once

#include <CLI/CLI.hpp>
#include <ostream>

namespace tools {

void WriteManPage(const CLI::App& app, std::ostream& out);

}  // namespace tools
