// modhost info PLUGIN
#include <iostream>
#include <memory>
#include <string>

#include "host/Plugin.h"
#include "tools/modhost/Command.h"
#include "tools/modhost/DescriptionText.h"

namespace tools {
namespace {

int RunInfo(const std::string& path) {
    host::LoadResult loaded = host::Plugin::Load(path);
    if (!loaded) {
        std::cerr << "modhost: " << loaded.message << '\n';
        return kExitLoadFailed;
    }
    host::ModuleDescription description;
    std::string error;
    if (!loaded.plugin->Describe(&description, &error)) {
        std::cerr << "modhost: " << path << ": " << error << '\n';
        return kExitModuleFailed;
    }
    PrintDescription(description, std::cout);
    return kExitOk;
}

}  // namespace

void AddInfoCommand(CLI::App& app, int* exitCode) {
    CLI::App* info =
        app.add_subcommand("info", "Describe a plug-in: texts, generation, version and pins");
    auto path = std::make_shared<std::string>();
    info->add_option("PLUGIN", *path, "Path of the plug-in library")->required();
    info->callback([path, exitCode] { *exitCode = RunInfo(*path); });
}

}  // namespace tools
