// A plug-in loaded for a command, with its description and pin table.
#pragma once

#include <memory>
#include <string>

#include "host/Plugin.h"
#include "tools/modhost/PinTable.h"

namespace tools {

struct LoadedPlugin {
    std::unique_ptr<host::Plugin> plugin;
    host::ModuleDescription description;
    std::unique_ptr<PinTable> pins;  // refers to description.pins
};

// Throws a CommandError: kExitLoadFailed when the file is missing or no
// plug-in, kExitModuleFailed when the module does not describe itself.
LoadedPlugin LoadPlugin(const std::string& path);

}  // namespace tools
