#include "tools/modhost/ProfileSummary.h"

#include "host/PinModel.h"
#include "host/Profile.h"
#include "host/Text.h"
#include "tools/modhost/CommandError.h"

namespace tools {
namespace {

std::string Quoted(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "\"" : ", \"") + name + "\"";
    return text;
}

std::string SignalsText(const host::PinModel& pins) {
    std::vector<std::string> names;
    for (const host::Pin& pin : pins.pins()) {
        if (pin.role == host::PinRole::MainInput) names.push_back(pin.name);
    }
    return names.empty() ? "no signal input" : "signals " + Quoted(names);
}

}  // namespace

std::vector<std::string> ProfileSummaries(const std::string& path,
                                          const std::vector<host::ModuleDescription>& modules) {
    std::vector<std::string> texts;
    try {
        const std::vector<host::Profile> profiles = host::ProfileBeside(path);
        std::vector<std::string> ids;
        for (const host::ModuleDescription& module : modules) ids.push_back(host::Trim(module.id));
        const std::vector<const host::Profile*> matched = host::MatchProfiles(profiles, ids);
        for (std::size_t k = 0; k < modules.size(); ++k) {
            host::PinModel pins(modules[k]);
            const host::Profile* profile = k < matched.size() ? matched[k] : nullptr;
            if (profile == nullptr) {
                texts.push_back("none (" + SignalsText(pins) +
                                ": the first audio input; no class, units or presets)");
                continue;
            }
            host::CheckProfile(*profile, pins);
            if (profile->signals) pins.ApplySignals(*profile->signals);
            std::string text = profile->file + " (" + SignalsText(pins);
            text += "; class " + (profile->pluginClass.empty() ? "Plugin" : profile->pluginClass);
            text += "; " + std::to_string(profile->presets.size()) + " presets)";
            texts.push_back(text);
        }
    } catch (const host::ProfileError& error) {
        throw InputError(error.what());
    }
    return texts;
}

}  // namespace tools
