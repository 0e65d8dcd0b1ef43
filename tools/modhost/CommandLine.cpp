#include "tools/modhost/CommandLine.h"

#include "tools/modhost/Command.h"
#include "tools/modhost/ExitStatus.h"
#include "tools/modhost/PluginSearch.h"
#include "tools/modhost/ValidateCommand.h"

namespace tools {

std::unique_ptr<CLI::App> MakeCommandLine(int* exitCode) {
    auto app = std::make_unique<CLI::App>(
        "modhost: load a module plug-in and work with it as a host does", "modhost");
    app->require_subcommand(1);
    // The same options on every system: on Windows "/path/x.dll" is a path,
    // never an option (the commands inherit this).
    app->allow_windows_style_options(false);
    app->set_version_flag("--version", "modhost " MODHOST_VERSION);
    app->footer("Run `modhost COMMAND --help` for a command's options.\n\n" + PluginSearchHelp() +
                "\n" + ExitStatusHelp());
    AddInfoCommand(*app, exitCode);
    AddRenderCommand(*app, exitCode);
    AddResponseCommand(*app, exitCode);
    AddValidateCommand(*app, exitCode);
    return app;
}

}  // namespace tools
