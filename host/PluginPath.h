// Where the build puts a plug-in, relative to the build folder.
#pragma once

#include <string>

namespace host {

// "plugins/<name>.so" on Linux, "plugins/<name>.dll" on Windows.
std::string PluginPath(const std::string& name);

}  // namespace host
