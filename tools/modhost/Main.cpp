// modhost: a command-line host for the module plug-ins.
#include <CLI/CLI.hpp>

#include "tools/ValidateCommand.h"
#include "tools/modhost/Command.h"

int main(int argc, char** argv) {
    CLI::App app{"modhost: load a module plug-in and work with it as a host does"};
    app.require_subcommand(1);
    int exitCode = tools::kExitOk;
    tools::AddInfoCommand(app, &exitCode);
    tools::AddRenderCommand(app, &exitCode);
    tools::AddResponseCommand(app, &exitCode);
    tools::AddValidateCommand(app, &exitCode);
    CLI11_PARSE(app, argc, argv);
    return exitCode;
}
