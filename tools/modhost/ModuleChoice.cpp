/*
 * Resolves a `--module` reference to one of a library's module descriptions. Matching tries
 * identifiers, then names, then a position in the vector. ChooseModule falls back to the first
 * module when the reference is empty, and throws an input error carrying ModuleList's summary when
 * nothing matches.
 */
#include "tools/modhost/ModuleChoice.h"

#include <algorithm>
#include <cctype>

#include "host/Text.h"
#include "tools/modhost/CommandError.h"

namespace tools {
namespace {

// Both sides of every comparison pass through here. The unsigned char cast keeps tolower defined
// for bytes above 127.
std::string Folded(const std::string& text) {
    std::string folded = host::Trim(text);
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return folded;
}

const host::ModuleDescription* Matching(const std::vector<host::ModuleDescription>& modules,
                                        const std::string& ref) {
    const std::string wanted = Folded(ref);
    // Every identifier is checked before any name, and both before an index, so a module named "1"
    // is found by name rather than as position 1.
    for (const auto field : {&host::ModuleDescription::id, &host::ModuleDescription::name}) {
        for (const host::ModuleDescription& module : modules) {
            if (Folded(module.*field) == wanted) return &module;
        }
    }
    const auto index = host::ParseInteger(ref);
    // The index is a position in `modules`, not moduleIndex; with two modules, "2" and "-1" find
    // nothing.
    if (index && *index >= 0 && *index < static_cast<std::int64_t>(modules.size())) {
        return &modules[static_cast<std::size_t>(*index)];
    }
    return nullptr;
}

}  // namespace

CLI::Option* AddModuleOption(CLI::App& command, std::string* module) {
    return command.add_option(
        "--module", *module,
        "Which module of a library that offers several: its number (from 0, as `modhost info` "
        "lists them), identifier or name (default: the first)");
}

std::string ModuleList(const std::vector<host::ModuleDescription>& modules) {
    std::string list;
    for (const host::ModuleDescription& module : modules) {
        if (!list.empty()) list += ", ";
        list += std::to_string(module.moduleIndex) + " " + module.name + " (" + module.id + ")";
    }
    return list;
}

const host::ModuleDescription& ChooseModule(const std::vector<host::ModuleDescription>& modules,
                                            const std::string& ref, const std::string& path) {
    // `modules` must hold at least one entry, as front() needs one.
    if (ref.empty()) return modules.front();
    if (const host::ModuleDescription* module = Matching(modules, ref)) return *module;
    throw InputError("--module \"" + ref + "\": " + path +
                     " offers no such module (its modules: " + ModuleList(modules) + ")");
}

}  // namespace tools
