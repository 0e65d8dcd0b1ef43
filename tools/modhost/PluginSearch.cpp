/*
 * Turns a PLUGIN argument into a file path. A path-like or existing name is taken as given;
 * otherwise NAME plus the module suffix is looked up in an ordered list of folders.
 * PluginSearchFolders builds that list from SearchSettings: the plug-in path variable, the user's
 * folder under HOME, the folder relative to the running executable, and the system folders, with
 * empty and repeated entries dropped. SettingsOfThisProcess fills the settings from the
 * environment and the platform layer. PluginSearchSteps describes the same order in words for the
 * help texts.
 */
#include "tools/modhost/PluginSearch.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "host/Text.h"
#include "tools/modhost/CommandError.h"
#include "tools/modhost/Platform.h"

namespace tools {
namespace {

// Set by the build from the install folders: the modules' folder relative to
// the installed modhost's own folder (absolute when either was configured so).
constexpr const char* kModulesFromBinary = MODHOST_MODULES_FROM_BIN;

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable reads as empty, the same as one set to nothing.
    return value != nullptr ? value : "";
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A Windows drive ("C:") that starts an absolute path, or nothing.
std::string Drive(const std::string& path) {
    // A separator must follow the colon: "C:/x" gives "C:", while "C:" or "C:x" gives nothing and
    // so is not absolute.
    if (path.size() >= 3 && path[1] == ':' && (path[2] == '/' || path[2] == '\\')) {
        return path.substr(0, 2);
    }
    return "";
}

bool IsAbsolute(const std::string& path) {
    return (!path.empty() && path[0] == '/') || !Drive(path).empty();
}

// `path` with "." and ".." folded away, for an absolute path without
// symbolic links, such as /proc/self/exe gives; Windows paths keep their
// drive and come out with '/' between folders.
std::string Folded(const std::string& path) {
    const std::string drive = Drive(path);
    std::string rest = path.substr(drive.size());
    if (!drive.empty()) {
        for (char& c : rest) c = c == '\\' ? '/' : c;
    }
    std::vector<std::string> parts;
    for (const std::string& part : host::Split(rest, '/')) {
        // A ".." at the top is dropped because the root has no parent, so "/../x" folds to "/x".
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
    }
    std::string folded = drive;
    for (const std::string& part : parts) folded += "/" + part;
    // When nothing is left the answer is the root: "/" stays "/" and "C:\" becomes "C:/".
    return folded == drive ? drive + "/" : folded;
}

std::string BesideExecutable(const std::string& executable) {
    std::string modules = kModulesFromBinary;
    if (IsAbsolute(modules)) return modules;
    // A backslash counts as a separator only in a path that starts with a drive.
    const std::size_t slash = executable.find_last_of(Drive(executable).empty() ? "/" : "/\\");
    // A relative or bare executable name gives no folder, and the empty answer is skipped when the
    // list is built.
    if (!IsAbsolute(executable) || slash == std::string::npos) return "";
    // Example: for /usr/local/bin/modhost and a relative ../mods, the folder is /usr/local/mods.
    return Folded(executable.substr(0, slash) + "/" + modules);
}

std::string Joined(const std::vector<std::string>& folders) {
    std::string text;
    for (const std::string& folder : folders) text += (text.empty() ? "" : ", ") + folder;
    return text;
}

}  // namespace

// Windows has no system folders of modules: they lie beside modhost.exe.
bool OnWindows() { return platform::SystemModuleFolders().empty(); }

std::vector<SearchStep> PluginSearchSteps() {
    // Each step's where text also goes, joined with commas, into the PLUGIN option's help built by
    // AddPluginArgument.
    if (OnWindows()) {
        return {{std::string("%") + kPluginPathVariable + "%",
                 "Each of its folders, semicolon-separated, in order (empty entries are ignored)"},
                {"modhost.exe's own folder", "The modules beside modhost.exe"}};
    }
    return {
        {std::string("$") + kPluginPathVariable,
         "Each of its folders, colon-separated, in order (empty entries are ignored); it adds "
         "folders before the others and never replaces them"},
        {std::string("~/") + kUserModulesFolder, "One user's modules ($HOME)"},
        {std::string("<prefix>/") + MODHOST_MODULES_DIR,
         std::string("The modules installed with modhost, for <prefix>/") + MODHOST_BIN_DIR +
             "/modhost: whatever the prefix (or DESTDIR), an installed modhost finds its own"},
        {kSystemModulesFolders[0], "Modules installed by hand for every user"},
        {kSystemModulesFolders[1], "Modules installed by the system's packages"},
    };
}

SearchSettings SettingsOfThisProcess() {
    SearchSettings settings;
    settings.pathVariable = Environment(kPluginPathVariable);
    settings.home = Environment("HOME");
    // An empty path, when the platform cannot tell, leaves out the folder beside the executable.
    settings.executable = platform::ExecutablePath();
    settings.systemFolders = platform::SystemModuleFolders();
    return settings;
}

std::vector<std::string> PluginSearchFolders(const SearchSettings& settings) {
    std::vector<std::string> folders;
    const auto add = [&folders](const std::string& folder) {
        // Empty entries are ignored, and a folder already listed keeps its first place. The path
        // variable can therefore move a folder earlier in the search but never later.
        if (folder.empty()) return;
        for (const std::string& known : folders) {
            if (known == folder) return;
        }
        folders.push_back(folder);
    };
    for (const std::string& folder :
         host::Split(settings.pathVariable, platform::PathListSeparator())) {
        add(folder);
    }
    // A relative HOME names no one's folder.
    if (!settings.home.empty() && settings.home[0] == '/') {
        // Only a leading '/' is tested, so on Windows a HOME that starts with a drive adds nothing
        // here.
        add(Folded(settings.home) + "/" + kUserModulesFolder);
    }
    // modhost installed in /usr/bin or /usr/local/bin has a system folder
    // beside it, searched in its own place: /usr/local before /usr.
    const std::string beside = BesideExecutable(settings.executable);
    bool system = false;
    for (const std::string& folder : settings.systemFolders) system = system || beside == folder;
    if (!system) add(beside);
    // System folders come last, in the platform's order; any already added from the path variable
    // are skipped.
    for (const std::string& folder : settings.systemFolders) add(folder);
    return folders;
}

std::string FindPlugin(const std::string& argument, const SearchSettings& settings) {
    // An empty argument, one with a separator, or any existing file is returned unsearched. So
    // ./x, or a file of that name in the current folder, beats a module of the same name.
    if (argument.empty() || platform::LooksLikePath(argument) || platform::IsFile(argument)) {
        return argument;
    }
    const std::string suffix = platform::ModuleSuffix();
    std::vector<std::string> names;
    // A name already ending in the suffix is tried as is first, then with the suffix added.
    // "eq.so" tries eq.so and then eq.so.so, while "eq" tries only eq.so.
    if (EndsWith(argument, suffix)) names.push_back(argument);
    names.push_back(argument + suffix);
    const std::vector<std::string> folders = PluginSearchFolders(settings);
    // Folders are tried in order, each with every name, and the first file found wins. The join
    // uses '/' on every system.
    for (const std::string& folder : folders) {
        for (const std::string& name : names) {
            std::string path = folder + "/" + name;
            if (platform::IsFile(path)) return path;
        }
    }
    // names.back() is always NAME plus the suffix, the name the message says was looked for.
    throw CommandError(kExitLoadFailed, argument + ": no such file, and no " + names.back() +
                                            " in " + Joined(folders) + " (" + kPluginPathVariable +
                                            "=FOLDER" + platform::PathListSeparator() +
                                            "... adds folders to search)");
}

CLI::Option* AddPluginArgument(CLI::App& command, std::string* plugin) {
    std::string where;
    for (const SearchStep& step : PluginSearchSteps()) {
        where += (where.empty() ? "" : ", ") + step.where;
    }
    // The help text is built once, when the option is added, from the same steps that
    // PluginSearchHelp lists.
    return command.add_option("PLUGIN", *plugin,
                              std::string("Plug-in library: a path, or a module's name, found as "
                                          "NAME") +
                                  platform::ModuleSuffix() + " in " + where + ", in this order; " +
                                  kPluginPathVariable + " adds folders (modhost --help)");
}

std::string PluginSearchHelp() {
    std::string text = std::string("Plug-ins by name: PLUGIN is a path when it holds a ") +
                       (OnWindows() ? "'/', a '\\' or a drive" : "'/'") +
                       " or names an existing file,\nelse a module's name, looked up as NAME" +
                       platform::ModuleSuffix() + " in these folders (the first hit wins):\n";
    for (const SearchStep& step : PluginSearchSteps()) {
        text += "  " + step.where;
        // rfind at position 0 tests whether where begins with "<prefix>".
        if (step.where.rfind("<prefix>", 0) == 0) {
            text += std::string(" (beside <prefix>/") + MODHOST_BIN_DIR + "/modhost)";
        }
        text += '\n';
    }
    text += std::string("Add folders with ") + kPluginPathVariable + ": " +
            (OnWindows() ? std::string("set ") + kPluginPathVariable +
                               "=C:\\Modules;D:\\More Modules, then modhost.exe info NAME\n"
                         : std::string(kPluginPathVariable) +
                               "=$HOME/modules:/opt/modules modhost info NAME\n");
    return text;
}

}  // namespace tools
