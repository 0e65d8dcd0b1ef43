// modhost info PLUGIN [--json]
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "tools/modhost/Command.h"
#include "tools/modhost/DescriptionJson.h"
#include "tools/modhost/DescriptionText.h"
#include "tools/modhost/ModuleChoice.h"
#include "tools/modhost/PluginProbe.h"
#include "tools/modhost/PluginSearch.h"
#include "tools/modhost/ProfileSummary.h"
#include "tools/modhost/RunCommand.h"

namespace tools {
namespace {

struct InfoOptions {
    std::string path;
    std::string module;
    bool json = false;
};

// Probes the plug-in and summarizes each module's profile, then prints every module, or only the
// one --module picks, as text or JSON, and returns kExitOk.
int RunInfo(const InfoOptions& o) {
    // The probe's descriptions are all info needs: the plug-in is never loaded here.
    const std::string path = FindPlugin(o.path);
    std::vector<host::ModuleDescription> modules = ProbePlugin(path);
    // Checked against the whole library, whose modules the profiles name.
    std::vector<std::string> profiles;
    // read is indexed like modules, so profiles[k] summarizes the profile of modules[k].
    const std::vector<std::optional<host::Profile>> read = ModuleProfiles(path, modules);
    for (std::size_t k = 0; k < modules.size(); ++k) {
        profiles.push_back(ProfileSummary(read[k], modules[k]));
    }
    if (!o.module.empty()) {
        const host::ModuleDescription chosen = ChooseModule(modules, o.module, path);
        // The profile is picked by the chosen module's moduleIndex, which relies on module indexes
        // matching positions in modules: module 2 takes profiles[2], and at() throws if the index
        // is past the end.
        profiles = {profiles.at(static_cast<std::size_t>(chosen.moduleIndex))};
        modules = {chosen};
    }
    if (o.json) {
        // One module: its description; several: an array of them.
        nlohmann::ordered_json json = nlohmann::ordered_json::array();
        for (const host::ModuleDescription& module : modules) {
            json.push_back(DescriptionToJson(module));
        }
        for (std::size_t k = 0; k < modules.size(); ++k) json[k]["profile"] = profiles[k];
        // A single module, whether chosen by --module or the only one in the library, is printed
        // as an object rather than a one-element array.
        if (json.size() == 1) json = json[0];
        // The output is indented by 2, and invalid UTF-8 in the texts is replaced rather than
        // making dump throw.
        std::cout << json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << '\n';
        return kExitOk;
    }
    for (std::size_t k = 0; k < modules.size(); ++k) {
        // The "Module N of M" heading appears only when there are several modules, with a blank
        // line before every heading but the first.
        if (modules.size() > 1) {
            std::cout << (k > 0 ? "\n" : "") << "Module " << modules[k].moduleIndex << " of "
                      << modules.size() << ":\n";
        }
        PrintDescription(modules[k], std::cout);
        std::cout << "Profile:    " << profiles[k] << '\n';
    }
    return kExitOk;
}

}  // namespace

void AddInfoCommand(CLI::App& app, int* exitCode) {
    CLI::App* info =
        app.add_subcommand("info", "Describe a plug-in: texts, generation, version and pins");
    info->footer(
        "Every module of the library, each under \"Module N of M:\" when there are several\n"
        "(--module shows one). --json prints {module, name, id, about, generation, version,\n"
        "pins: [{pin, index, name, direction, type, default, extra, flags, kind (inputs:\n"
        "audio, list, switch or integer), choices (list pins), range (audio pins in volts,\n"
        "integer pins in whole numbers)}], profile}, an array of them for several modules.\n"
        "Profile: the file beside the library (<library>.profile) hosts read the module's\n"
        "signal inputs, class, units and presets from; a profile that does not fit the\n"
        "module is refused (status 3), naming the file and the key.");
    // The options live in a shared_ptr so that the callback, which runs after parsing and after
    // this function returns, still sees them.
    auto o = std::make_shared<InfoOptions>();
    AddPluginArgument(*info, &o->path)->required();
    AddModuleOption(*info, &o->module);
    info->add_flag("--json", o->json, "The description as JSON");
    // The callback stores the command's status through exitCode, which must outlive parsing.
    info->callback([o, exitCode] { *exitCode = RunCommand("info", [&] { return RunInfo(*o); }); });
}

}  // namespace tools
