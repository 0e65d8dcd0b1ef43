/*
 * Sweeps a folder for temporary files left from writes of one file. It reads the writer's process
 * id from each name and removes only those files whose process no longer runs.
 */
#include "tools/modhost/PartialLeftovers.h"

#include "host/Text.h"
#include "tools/modhost/Platform.h"

namespace tools {

std::vector<std::string> RemovePartialLeftovers(const std::string& folder,
                                                const std::string& name) {
    std::vector<std::string> removed;
    const std::string prefix = "." + name + ".partial-";
    for (const std::string& file : platform::FolderEntries(folder)) {
        // Only names starting with ".NAME.partial-" count.
        if (file.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = file.substr(prefix.size());
        const auto dash = rest.find('-');
        // For ".out.wav.partial-1234-ab12cd", rest is "1234-ab12cd" and the id is 1234; a name
        // with no second dash is skipped.
        if (dash == std::string::npos) continue;
        const auto pid = host::ParseInteger(rest.substr(0, dash));
        // A file whose id does not parse, or whose process still runs, is kept; one that cannot be
        // removed is left out of the answer.
        if (!pid || platform::ProcessRuns(static_cast<long>(*pid))) continue;
        const std::string path = folder + "/" + file;
        if (platform::RemoveFile(path)) removed.push_back(path);
    }
    return removed;
}

}  // namespace tools
