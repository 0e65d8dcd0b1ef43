// modhost_docs: writes modhost's man page and bash completion from the
// command line modhost parses with. Run by the build on the machine it
// builds for, never on a cross target.
#include <CLI/CLI.hpp>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>

#include "tools/modhost/CommandLine.h"
#include "tools/modhost/Completion.h"
#include "tools/modhost/ManPage.h"

namespace {

bool WriteFile(const std::string& path,
               const std::function<void(const CLI::App&, std::ostream&)>& write,
               const CLI::App& app) {
    std::ofstream out(path);
    write(app, out);
    out.close();
    if (!out) std::cerr << "modhost_docs: writing " << path << " failed\n";
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App docs{"Write modhost's man page and bash completion"};
    std::string man, completion, examples;
    docs.add_option("--man", man, "The man page to write")->required();
    docs.add_option("--examples", examples, "The man page's examples (text)")
        ->required()
        ->check(CLI::ExistingFile);
    docs.add_option("--completion", completion, "The bash completion to write")->required();
    CLI11_PARSE(docs, argc, argv);

    int exitCode = 0;
    const std::unique_ptr<CLI::App> app = tools::MakeCommandLine(&exitCode);
    std::ifstream examplesText(examples);
    const auto writeManPage = [&](const CLI::App& described, std::ostream& out) {
        tools::WriteManPage(described, examplesText, out);
    };
    const bool written =
        WriteFile(man, writeManPage, *app) && WriteFile(completion, tools::WriteCompletion, *app);
    return written ? 0 : 1;
}
