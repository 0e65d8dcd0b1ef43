#include "tools/modhost/LoadedPlugin.h"

#include "tools/modhost/CommandError.h"

namespace tools {

LoadedPlugin LoadPlugin(const std::string& path, std::int32_t timeoutSeconds) {
    LoadedPlugin result;
    result.description = ProbePlugin(path, timeoutSeconds);
    host::LoadResult loaded = host::Plugin::Load(path);
    if (!loaded) throw CommandError(kExitLoadFailed, loaded.message);
    result.plugin = std::move(loaded.plugin);
    result.pins = std::make_unique<PinTable>(result.description.name, result.description);
    return result;
}

}  // namespace tools
