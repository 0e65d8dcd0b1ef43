/*
 * Prepares a plug-in for a command. It probes the plug-in for its module descriptions and picks
 * the requested module before loading the library in this process, so an unknown module name fails
 * first. It then builds a pin table from the chosen description, and a failed load throws
 * CommandError with kExitLoadFailed.
 */
#include "tools/modhost/LoadedPlugin.h"

#include "tools/modhost/CommandError.h"
#include "tools/modhost/ModuleChoice.h"

namespace tools {

LoadedPlugin LoadPlugin(const std::string& path, std::int32_t timeoutSeconds,
                        const std::string& module) {
    LoadedPlugin result;
    result.modules = ProbePlugin(path, timeoutSeconds);
    result.description = ChooseModule(result.modules, module, path);
    host::LoadResult loaded = host::Plugin::Load(path);
    if (!loaded) throw CommandError(kExitLoadFailed, loaded.message);
    result.plugin = std::move(loaded.plugin);
    result.pins = std::make_unique<PinTable>(result.description.name, result.description);
    return result;
}

}  // namespace tools
