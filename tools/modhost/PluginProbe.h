// Loading a plug-in and asking its description run code the plug-in
// controls: the system loader reading its file, its initialisers, its entry
// point. A broken or hostile plug-in can crash or hang there, so every
// command does both first in a child process (host/ChildProcess.h) and
// carries the description back; only a plug-in that passed is loaded here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/Description.h"

namespace tools {

// How long loading and describing may take by default.
inline constexpr std::int32_t kProbeSeconds = 20;

// The descriptions of every module the plug-in at `path` offers (at least
// one), by module index. Throws a CommandError naming
// the file: kExitLoadFailed when it is missing, no plug-in, or crashes or
// hangs while it is loaded; kExitModuleFailed when its module refuses to
// describe itself, or crashes or hangs while it does.
std::vector<host::ModuleDescription> ProbePlugin(const std::string& path,
                                                 std::int32_t timeoutSeconds = kProbeSeconds);

}  // namespace tools
