// What `modhost info` says of the profile beside a module library: where it
// is and what hosts take from it, or that there is none and what hosts do
// then. A profile that is malformed, names no module of the library, or
// does not fit its module's pins is an input error naming the file and the
// key, so a module's developer learns of it before any host does.
#pragma once

#include <string>
#include <vector>

#include "host/Description.h"

namespace tools {

// One text per module of `modules` (the library at `path`, by index).
// Throws an input error when the profile cannot be used.
std::vector<std::string> ProfileSummaries(const std::string& path,
                                          const std::vector<host::ModuleDescription>& modules);

}  // namespace tools
