// modhost info PLUGIN [--json]
#include <iostream>
#include <memory>
#include <string>

#include "tools/modhost/Command.h"
#include "tools/modhost/DescriptionJson.h"
#include "tools/modhost/DescriptionText.h"
#include "tools/modhost/PluginProbe.h"
#include "tools/modhost/PluginSearch.h"
#include "tools/modhost/RunCommand.h"

namespace tools {
namespace {

struct InfoOptions {
    std::string path;
    bool json = false;
};

int RunInfo(const InfoOptions& o) {
    // The probe's description is all info needs: the plug-in is never loaded here.
    const host::ModuleDescription description = ProbePlugin(FindPlugin(o.path));
    if (o.json) {
        std::cout << DescriptionToJson(description)
                         .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << '\n';
    } else {
        PrintDescription(description, std::cout);
    }
    return kExitOk;
}

}  // namespace

void AddInfoCommand(CLI::App& app, int* exitCode) {
    CLI::App* info =
        app.add_subcommand("info", "Describe a plug-in: texts, generation, version and pins");
    info->footer(
        "--json prints {name, id, about, generation, version, pins: [{pin, index, name,\n"
        "direction, type, default, extra, flags, choices (list pins), range (audio pins)}]}.");
    auto o = std::make_shared<InfoOptions>();
    AddPluginArgument(*info, &o->path)->required();
    info->add_flag("--json", o->json, "The description as JSON");
    info->callback([o, exitCode] { *exitCode = RunCommand("info", [&] { return RunInfo(*o); }); });
}

}  // namespace tools
