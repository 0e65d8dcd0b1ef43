#include "tools/modhost/Completion.h"

#include <algorithm>
#include <string>
#include <vector>

#include "tools/modhost/OptionFacts.h"
#include "tools/modhost/Platform.h"
#include "tools/modhost/PluginSearch.h"

namespace tools {
namespace {

// Words between single quotes, for bash; none of modhost's names holds a quote.
std::string Words(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return "'" + text + "'";
}

// The shell function that lists the modules of the search's folders, in its order.
void WriteModules(std::ostream& out) {
    const std::string modulesFromBinary = MODHOST_MODULES_FROM_BIN;
    out << "_modhost_modules() {\n"
        << "    local folders=() folder file self entries\n"
        << "    IFS=: read -ra entries <<< \"${" << kPluginPathVariable << "-}\"\n"
        << "    for folder in \"${entries[@]}\"; do [[ -n $folder ]] && folders+=(\"$folder\"); "
           "done\n"
        << "    [[ ${HOME-} == /* ]] && folders+=(\"$HOME/" << kUserModulesFolder << "\")\n";
    if (!modulesFromBinary.empty() && modulesFromBinary[0] == '/') {
        out << "    folders+=('" << modulesFromBinary << "')\n";
    } else {
        out << "    self=$(type -P \"${COMP_WORDS[0]}\" 2>/dev/null) && self=$(readlink -f "
               "\"$self\") &&\n"
            << "        folders+=(\"${self%/*}/" << modulesFromBinary << "\")\n";
    }
    out << "    folders+=(";
    for (const char* folder : kSystemModulesFolders) {
        out << (folder == kSystemModulesFolders[0] ? "" : " ") << folder;
    }
    out << ")\n"
        << "    for folder in \"${folders[@]}\"; do\n"
        << "        for file in \"$folder\"/*" << platform::ModuleSuffix() << "; do\n"
        << "            [[ -f $file ]] || continue\n"
        << "            file=${file##*/}\n"
        << "            printf '%s\\n' \"${file%" << platform::ModuleSuffix() << "}\"\n"
        << "        done\n"
        << "    done\n"
        << "}\n\n";
}

void WriteCommandCase(const CLI::App& command, std::ostream& out) {
    std::vector<std::string> names, paths;
    std::vector<std::string> valued[3];  // options taking 1, 2, 3 or more words
    std::string choices;
    for (const OptionFacts& option : OptionsOf(command)) {
        names.insert(names.end(), option.names.begin(), option.names.end());
        if (option.names.empty() || option.values == 0) continue;
        for (int k = 0; k < std::min(option.values, 3); ++k) {
            valued[k].insert(valued[k].end(), option.names.begin(), option.names.end());
        }
        if (TakesPath(option)) paths.insert(paths.end(), option.names.begin(), option.names.end());
        if (!option.choices.empty()) {
            std::string pattern;
            for (const std::string& name : option.names) {
                pattern += (pattern.empty() ? "" : "|") + name;
            }
            choices += "                " + pattern + ") words=" + Words(option.choices) + " ;;\n";
        }
    }
    out << "        " << command.get_name() << ")\n"
        << "            options=" << Words(names) << "\n"
        << "            valued=(" << Words(valued[0]) << ' ' << Words(valued[1]) << ' '
        << Words(valued[2]) << ")\n"
        << "            paths=" << Words(paths) << '\n';
    if (!choices.empty()) {
        out << "            case $option in\n" << choices << "            esac\n";
    }
    out << "            ;;\n";
}

}  // namespace

void WriteCompletion(const CLI::App& app, std::ostream& out) {
    std::vector<std::string> first;
    for (const CLI::App* command : app.get_subcommands({})) first.push_back(command->get_name());
    for (const OptionFacts& option : OptionsOf(app)) {
        first.insert(first.end(), option.names.begin(), option.names.end());
    }
    out << "# bash completion for modhost. Written by modhost_docs from modhost's command\n"
        << "# line; do not edit.\n\n";
    WriteModules(out);
    out << "_modhost() {\n"
        << "    local cur=${COMP_WORDS[COMP_CWORD]}\n"
        << "    COMPREPLY=()\n"
        << "    if (( COMP_CWORD == 1 )); then\n"
        << "        mapfile -t COMPREPLY < <(compgen -W " << Words(first) << " -- \"$cur\")\n"
        << "        return\n"
        << "    fi\n"
        << "    # The option whose value this word is, if any: one that takes k words, k words "
           "back.\n"
        << "    local option= k\n"
        << "    local options valued paths words=\n"
        << "    for k in 1 2 3; do\n"
        << "        (( COMP_CWORD - k >= 2 )) || break\n"
        << "        option=${COMP_WORDS[COMP_CWORD-k]}\n"
        << "        [[ $option == -* ]] && break\n"
        << "        option=\n"
        << "    done\n"
        << "    case ${COMP_WORDS[1]} in\n";
    for (const CLI::App* command : app.get_subcommands({})) WriteCommandCase(*command, out);
    out << "        *) return ;;\n"
        << "    esac\n"
        << "    if [[ -n $option ]]; then\n"
        << "        local taking=\" ${valued[k-1]} \"\n"
        << "        if [[ $taking == *\" $option \"* ]]; then\n"
        << "            if [[ -n $words ]]; then\n"
        << "                mapfile -t COMPREPLY < <(compgen -W \"$words\" -- \"$cur\")\n"
        << "            elif [[ \" $paths \" == *\" $option \"* ]]; then\n"
        << "                compopt -o filenames 2>/dev/null\n"
        << "                mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
        << "            fi\n"
        << "            return\n"
        << "        fi\n"
        << "    fi\n"
        << "    if [[ $cur == -* ]]; then\n"
        << "        mapfile -t COMPREPLY < <(compgen -W \"$options\" -- \"$cur\")\n"
        << "        return\n"
        << "    fi\n"
        << "    # PLUGIN: a file, or a module's name.\n"
        << "    compopt -o filenames 2>/dev/null\n"
        << "    mapfile -t COMPREPLY < <(compgen -f -- \"$cur\"; compgen -W "
           "\"$(_modhost_modules)\" "
           "-- \"$cur\")\n"
        << "}\n"
        << "complete -F _modhost modhost\n";
}

}  // namespace tools
