// The profiles beside a module library, as modhost reads them: checked
// against the library's modules, and said in a line for `modhost info`. A
// profile that is malformed, names no module of the library, or does not fit
// its module's pins is an input error naming the file and the key, so a
// module's developer learns of it before any host does.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/Description.h"
#include "host/Profile.h"

namespace tools {

// The profile of each of `modules` (the library at `path`, by index), or
// none. Throws an input error when the profile cannot be used.
std::vector<std::optional<host::Profile>> ModuleProfiles(
    const std::string& path, const std::vector<host::ModuleDescription>& modules);

// What hosts take from `profile` for `module`, or do without one.
std::string ProfileSummary(const std::optional<host::Profile>& profile,
                           const host::ModuleDescription& module);

}  // namespace tools
