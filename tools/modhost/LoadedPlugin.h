// A plug-in loaded for a command, with its description and pin table.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/Plugin.h"
#include "tools/modhost/PinTable.h"
#include "tools/modhost/PluginProbe.h"

namespace tools {

struct LoadedPlugin {
    std::unique_ptr<host::Plugin> plugin;
    std::vector<host::ModuleDescription> modules;  // every module of the library
    host::ModuleDescription description;           // the one chosen
    std::unique_ptr<PinTable> pins;                // its pins
};

// Loads the plug-in after ProbePlugin found it sound, and takes the
// descriptions the probe brought back; `module` chooses one as ChooseModule
// does. Throws ProbePlugin's and ChooseModule's CommandErrors.
LoadedPlugin LoadPlugin(const std::string& path, std::int32_t timeoutSeconds = kProbeSeconds,
                        const std::string& module = "");

}  // namespace tools
