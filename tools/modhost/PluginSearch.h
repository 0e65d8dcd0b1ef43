// Where a plug-in named on the command line is found. PLUGIN is a path when
// it holds a '/' or names an existing file; otherwise it is a module's name,
// looked up as NAME.so (and as NAME too, when it ends in .so) in these
// folders, first hit wins:
//   1. each folder of $MODHOST_PATH (colon-separated; empty entries ignored),
//      added before the defaults, never replacing them
//   2. $HOME/.local/lib/se-modules
//   3. the modules installed beside modhost: <prefix>/lib/se-modules for
//      <prefix>/bin/modhost, so that any prefix (or DESTDIR) finds its own
//   4. /usr/local/lib/se-modules, then /usr/lib/se-modules
// On Windows: NAME.dll, MODHOST_PATH is semicolon-separated, a backslash or a
// drive also makes a path, and the folders are 1 and 3 (modhost.exe's own
// folder, where the release puts the modules beside it).
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace tools {

inline constexpr const char* kPluginPathVariable = "MODHOST_PATH";
inline constexpr const char* kUserModulesFolder = ".local/lib/se-modules";  // under $HOME
inline constexpr const char* kSystemModulesFolders[] = {"/usr/local/lib/se-modules",
                                                        "/usr/lib/se-modules"};

// One step of the search, for --help and the man page: where, and what it is for.
struct SearchStep {
    std::string where;
    std::string what;
};
std::vector<SearchStep> PluginSearchSteps();

// What the search depends on: the process's own, or a test's.
struct SearchSettings {
    std::string pathVariable;  // $MODHOST_PATH, empty when unset
    std::string home;          // $HOME, empty when unset
    std::string executable;    // the running modhost, absolute; empty when unknown
    // Searched last: /usr/local/lib/se-modules and /usr/lib/se-modules, none on Windows.
    std::vector<std::string> systemFolders = {kSystemModulesFolders[0], kSystemModulesFolders[1]};
};
SearchSettings SettingsOfThisProcess();

// The folders searched, in order.
std::vector<std::string> PluginSearchFolders(const SearchSettings& settings);

// The file PLUGIN stands for: `argument` itself when it is a path, else the
// first NAME.so found in PluginSearchFolders. Throws a CommandError with
// kExitLoadFailed, naming every folder searched, when the name is found nowhere.
std::string FindPlugin(const std::string& argument,
                       const SearchSettings& settings = SettingsOfThisProcess());

// Adds the PLUGIN argument every command takes, with its help text.
CLI::Option* AddPluginArgument(CLI::App& command, std::string* plugin);

// The search in a few lines, for the end of `modhost --help`.
std::string PluginSearchHelp();

}  // namespace tools
