// What the man page and the bash completion need to know of an option of
// the command line, read from CLI11's own description of it.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace tools {

struct OptionFacts {
    std::vector<std::string> names;  // "-o", "--out"; empty for a positional
    std::string positional;          // "PLUGIN"; empty for a named option
    std::string value;               // "FILE", "INT"; empty for a flag
    int values = 0;                  // words each use takes: 0 for a flag
    bool repeatable = false;
    bool required = false;
    std::vector<std::string> choices;  // the accepted values, when a list limits them
    std::string range;                 // "1 - 10", when a range limits them
    std::string description;
};

OptionFacts FactsOf(const CLI::Option& option);

// A command's options, positionals first; help and version included.
std::vector<OptionFacts> OptionsOf(const CLI::App& command);

// Whether the option's values name files or folders, for completion.
bool TakesPath(const OptionFacts& option);

}  // namespace tools
