// modhost(1), written in roff from the command line itself: the commands
// with their options, descriptions and footers, the plug-in search, and
// the table of exit statuses; the examples come from a text file beside
// the documentation (docs/modhost-examples.txt), so that the tools name no
// module.
#pragma once

#include <CLI/CLI.hpp>
#include <istream>
#include <ostream>

namespace tools {

void WriteManPage(const CLI::App& app, std::istream& examples, std::ostream& out);

}  // namespace tools
