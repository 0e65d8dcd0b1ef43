/*
 * Builds a plug-in's path under plugins/ with the platform's library extension.
 */
#include "host/PluginPath.h"

namespace host {

std::string PluginPath(const std::string& name) {
#if defined(_WIN32)
    return "plugins/" + name + ".dll";
#else
    return "plugins/" + name + ".so";
#endif
}

}  // namespace host
