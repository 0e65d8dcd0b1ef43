// Which module of a library a command works on: `--module` takes a module's
// index (as `modhost info` lists them, from 0) or its identifier or name
// (surrounding blanks trimmed, any ASCII case; an identifier wins over a
// name, a name over an index).
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "host/Description.h"

namespace tools {

// Adds --module MODULE to `command`.
CLI::Option* AddModuleOption(CLI::App& command, std::string* module);

// The module of `modules` (a library's, by index) that `ref` names; the
// first when `ref` is empty. Throws an input error listing the modules
// when none matches.
const host::ModuleDescription& ChooseModule(const std::vector<host::ModuleDescription>& modules,
                                            const std::string& ref, const std::string& path);

// "0 Scaler (testbench Scaler), 1 Offset (testbench Offset)", for messages.
std::string ModuleList(const std::vector<host::ModuleDescription>& modules);

}  // namespace tools
