#include "tools/modhost/LoadedPlugin.h"

#include "tools/modhost/CommandError.h"

namespace tools {

LoadedPlugin LoadPlugin(const std::string& path) {
    host::LoadResult loaded = host::Plugin::Load(path);
    if (!loaded) throw CommandError(kExitLoadFailed, loaded.message);
    LoadedPlugin result;
    result.plugin = std::move(loaded.plugin);
    std::string error;
    if (!result.plugin->Describe(&result.description, &error)) {
        throw CommandError(kExitModuleFailed, path + ": " + error);
    }
    result.pins = std::make_unique<PinTable>(result.description.name, result.description.pins,
                                             result.description.HostPinCount());
    return result;
}

}  // namespace tools
