// modhost info PLUGIN [--json]
#include <iostream>
#include <memory>
#include <string>

#include "tools/modhost/Command.h"
#include "tools/modhost/DescriptionJson.h"
#include "tools/modhost/DescriptionText.h"
#include "tools/modhost/ModuleChoice.h"
#include "tools/modhost/PluginProbe.h"
#include "tools/modhost/PluginSearch.h"
#include "tools/modhost/RunCommand.h"

namespace tools {
namespace {

struct InfoOptions {
    std::string path;
    std::string module;
    bool json = false;
};

int RunInfo(const InfoOptions& o) {
    // The probe's descriptions are all info needs: the plug-in is never loaded here.
    const std::string path = FindPlugin(o.path);
    std::vector<host::ModuleDescription> modules = ProbePlugin(path);
    if (!o.module.empty()) modules = {ChooseModule(modules, o.module, path)};
    if (o.json) {
        // One module: its description; several: an array of them.
        nlohmann::ordered_json json = nlohmann::ordered_json::array();
        for (const host::ModuleDescription& module : modules) {
            json.push_back(DescriptionToJson(module));
        }
        if (json.size() == 1) json = json[0];
        std::cout << json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << '\n';
        return kExitOk;
    }
    for (std::size_t k = 0; k < modules.size(); ++k) {
        if (modules.size() > 1) {
            std::cout << (k > 0 ? "\n" : "") << "Module " << modules[k].moduleIndex << " of "
                      << modules.size() << ":\n";
        }
        PrintDescription(modules[k], std::cout);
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
        "integer pins in whole numbers)}]}, an array of them for several modules.");
    auto o = std::make_shared<InfoOptions>();
    AddPluginArgument(*info, &o->path)->required();
    AddModuleOption(*info, &o->module);
    info->add_flag("--json", o->json, "The description as JSON");
    info->callback([o, exitCode] { *exitCode = RunCommand("info", [&] { return RunInfo(*o); }); });
}

}  // namespace tools
