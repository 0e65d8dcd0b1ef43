// A plug-in loaded for a command, with its description and pin table.
#pragma once

#include <memory>
#include <string>

#include "host/Plugin.h"
#include "tools/modhost/PinTable.h"
#include "tools/modhost/PluginProbe.h"

namespace tools {

struct LoadedPlugin {
    std::unique_ptr<host::Plugin> plugin;
    host::ModuleDescription description;
    std::unique_ptr<PinTable> pins;
};

// Loads the plug-in after ProbePlugin found it sound, and takes the
// description the probe brought back. Throws ProbePlugin's CommandErrors.
LoadedPlugin LoadPlugin(const std::string& path, std::int32_t timeoutSeconds = kProbeSeconds);

}  // namespace tools
