// The temporary files AtomicFile writes, ".NAME.partial-PID-XXXXXX" beside
// NAME, outlive a run that was killed; the next run that writes NAME removes
// those whose process is gone.
#pragma once

#include <string>
#include <vector>

namespace tools {

// Removes them from `folder` and answers their paths.
std::vector<std::string> RemovePartialLeftovers(const std::string& folder, const std::string& name);

}  // namespace tools
