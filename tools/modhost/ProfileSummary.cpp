/*
 * Reads the profiles found beside a module library, pairs each with one of the library's modules
 * by its trimmed id, and checks each matched profile against that module's pins. ModuleProfiles
 * returns the result by module index and turns any host::ProfileError into an InputError, so a bad
 * profile stops the command as an input error. ProfileSummary then says in one line what a host
 * takes from a profile, or what it does without one.
 */
#include "tools/modhost/ProfileSummary.h"

#include "host/PinModel.h"
#include "host/Text.h"
#include "tools/modhost/CommandError.h"

namespace tools {
namespace {

std::string SignalsText(const host::PinModel& pins) {
    const std::string names = host::QuotedSignalNames(pins);
    // An empty name list means the module has no signal input at all.
    return names.empty() ? "no signal input" : "signals " + names;
}

}  // namespace

std::vector<std::optional<host::Profile>> ModuleProfiles(
    const std::string& path, const std::vector<host::ModuleDescription>& modules) {
    // One slot per module, by index; a module that no profile matches keeps an empty slot.
    std::vector<std::optional<host::Profile>> result(modules.size());
    try {
        const std::vector<host::Profile> profiles = host::ProfileBeside(path);
        std::vector<std::string> ids;
        for (const host::ModuleDescription& module : modules) ids.push_back(host::Trim(module.id));
        const std::vector<const host::Profile*> matched = host::MatchProfiles(profiles, ids);
        // Bounded by both sizes, so a shorter matched list leaves the remaining modules without a
        // profile instead of reading past it.
        for (std::size_t k = 0; k < modules.size() && k < matched.size(); ++k) {
            if (matched[k] == nullptr) continue;
            // A profile that does not fit its module's pins throws here, before it is stored.
            host::CheckProfile(*matched[k], host::PinModel(modules[k]));
            result[k] = *matched[k];
        }
    } catch (const host::ProfileError& error) {
        throw InputError(error.what());
    }
    return result;
}

std::string ProfileSummary(const std::optional<host::Profile>& profile,
                           const host::ModuleDescription& module) {
    host::PinModel pins(module);
    if (!profile) {
        return "none (" + SignalsText(pins) +
               ": the first audio input; no class, units or presets)";
    }
    // Signals named by the profile replace the module's default signal input before the text is
    // built.
    if (profile->signals) pins.ApplySignals(*profile->signals);
    return profile->file + " (" + SignalsText(pins) + "; class " +
           (profile->pluginClass.empty() ? "Plugin" : profile->pluginClass) + "; " +
           std::to_string(profile->presets.size()) + " presets)";
}

}  // namespace tools
