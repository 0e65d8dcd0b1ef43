#include "tools/modhost/ManPage.h"

#include <sstream>
#include <string>
#include <vector>

#include "tools/modhost/ExitStatus.h"
#include "tools/modhost/OptionFacts.h"
#include "tools/modhost/Platform.h"
#include "tools/modhost/PluginSearch.h"

namespace tools {
namespace {

// Text as roff reads it in filled lines: backslashes and hyphens escaped
// (a '-' would print as a hyphen and break options), `code` in bold.
std::string Roff(const std::string& text) {
    std::string out;
    bool bold = false;
    for (char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else if (c == '`') {
            out += bold ? "\\fR" : "\\fB";
            bold = !bold;
        } else {
            out += c;
        }
    }
    if (bold) out += "\\fR";
    // A line starting with a dot or a quote would be read as a request.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

std::string Bold(const std::string& text) { return "\\fB" + Roff(text) + "\\fR"; }
std::string Italic(const std::string& text) { return "\\fI" + Roff(text) + "\\fR"; }

// A footer's paragraphs, each filled by roff: CLI11 footers are wrapped by
// hand, with blank lines between paragraphs.
void WriteParagraphs(const std::string& text, std::ostream& out) {
    std::istringstream lines(text);
    std::string paragraph;
    const auto flush = [&] {
        if (!paragraph.empty()) out << ".PP\n" << Roff(paragraph) << '\n';
        paragraph.clear();
    };
    for (std::string line; std::getline(lines, line);) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos) {
            flush();
            continue;
        }
        paragraph += (paragraph.empty() ? "" : " ") + line.substr(start);
    }
    flush();
}

std::string Usage(const OptionFacts& option) {
    if (!option.positional.empty()) return Italic(option.positional);
    std::string text = Bold(option.names.back());
    if (!option.value.empty()) text += " " + Italic(option.value);
    return text;
}

// "modhost render [OPTIONS] PLUGIN", optional positionals in brackets.
std::string CommandUsage(const CLI::App& command) {
    std::string text = Bold("modhost " + command.get_name()) + " [" + Italic("OPTIONS") + "]";
    for (const OptionFacts& option : OptionsOf(command)) {
        if (option.positional.empty()) continue;
        text += ' ' + (option.required ? Usage(option) : "[" + Usage(option) + "]");
    }
    return text;
}

void WriteOption(const OptionFacts& option, std::ostream& out) {
    out << ".TP\n";
    if (!option.positional.empty()) {
        out << Italic(option.positional);
    } else {
        for (std::size_t i = 0; i < option.names.size(); ++i) {
            out << (i == 0 ? "" : ", ") << Bold(option.names[i]);
        }
        if (!option.value.empty()) out << " " << Italic(option.value);
    }
    out << '\n' << Roff(option.description);
    if (option.required) out << " (required)";
    if (option.repeatable && option.description.find("repeatable") == std::string::npos) {
        out << " (repeatable)";
    }
    if (!option.range.empty()) {
        std::string range = option.range;  // "1 - 10"
        const std::size_t dash = range.find(" - ");
        if (dash != std::string::npos) range.replace(dash, 3, " to ");
        out << " (" << Roff(range) << ")";
    }
    out << '\n';
    if (!option.choices.empty()) {
        std::string list;
        for (const std::string& choice : option.choices) {
            list += (list.empty() ? "" : ", ") + Bold(choice);
        }
        out << "One of: " << list << ".\n";
    }
}

void WriteCommand(const CLI::App& command, std::ostream& out) {
    out << ".SS " << Roff(command.get_name()) << '\n' << Roff(command.get_description()) << '\n';
    out << ".PP\n" << CommandUsage(command) << '\n';
    for (const OptionFacts& option : OptionsOf(command)) WriteOption(option, out);
    WriteParagraphs(command.get_footer(), out);
}

void WriteSearch(std::ostream& out) {
    out << ".SH \"PLUG\\-INS BY NAME\"\n"
        << "Every command's " << Italic("PLUGIN") << " is a path when it holds a '/' or names an "
        << "existing file. Otherwise it is a module's name, looked up as " << Italic("NAME")
        << Roff(platform::ModuleSuffix()) << " (and as " << Italic("NAME")
        << " too, when that ends in " << Roff(platform::ModuleSuffix())
        << ") in these folders, in this order; the first hit wins:\n";
    for (const SearchStep& step : PluginSearchSteps()) {
        out << ".TP\n" << Bold(step.where) << '\n' << Roff(step.what) << ".\n";
    }
    out << ".PP\n"
        << "To add a folder, name it in " << Bold(kPluginPathVariable)
        << "; several are separated by colons:\n"
        << ".PP\n.RS\n.nf\n"
        << Roff(std::string("export ") + kPluginPathVariable + "=$HOME/modules:/opt/modules")
        << '\n'
        << ".fi\n.RE\n"
        << ".PP\n"
        << "A name found in no folder ends the command with status 1, and the message names "
        << "every folder searched.\n";
}

void WriteEnvironment(std::ostream& out) {
    out << ".SH ENVIRONMENT\n"
        << ".TP\n"
        << Bold(kPluginPathVariable) << '\n'
        << "Folders searched first for a plug-in given by name, separated by colons; they are "
        << "added before the default folders and never replace them.\n"
        << ".TP\n"
        << Bold("HOME") << '\n'
        << "Where " << Roff(std::string("~/") + kUserModulesFolder) << " lies.\n";
}

void WriteFiles(std::ostream& out) {
    out << ".SH FILES\n";
    for (const SearchStep& step : PluginSearchSteps()) {
        if (step.where[0] == '$') continue;
        out << ".TP\n" << Italic(step.where) << '\n' << Roff(step.what) << ".\n";
    }
}

void WriteExitStatus(std::ostream& out) {
    out << ".SH \"EXIT STATUS\"\n"
        << "The same table for every command; the parser's own refusals (unknown commands and "
        << "options, missing arguments, values out of range) give 3 as well.\n";
    for (const ExitStatus& row : kExitStatuses) {
        out << ".TP\n" << Bold(std::to_string(row.status)) << '\n' << Roff(row.meaning) << '\n';
    }
}

// The examples file: paragraphs of an introducing sentence and the lines of
// one command; '#' lines are comments.
void WriteExamples(std::istream& examples, std::ostream& out) {
    out << ".SH EXAMPLES\n";
    std::string line;
    bool open = false;  // inside an example's command
    auto close = [&] {
        if (open) out << ".fi\n.RE\n";
        open = false;
    };
    bool intro = true;  // the next text line introduces an example
    while (std::getline(examples, line)) {
        if (!line.empty() && line[0] == '#') continue;
        if (line.find_first_not_of(" \t") == std::string::npos) {
            close();
            intro = true;
            continue;
        }
        if (intro) {
            out << ".PP\n" << Roff(line) << "\n.PP\n.RS\n.nf\n";
            open = true;
            intro = false;
        } else {
            out << Roff(line) << '\n';
        }
    }
    close();
}

}  // namespace

void WriteManPage(const CLI::App& app, std::istream& examples, std::ostream& out) {
    out << ".\\\" Written by modhost_docs from modhost's command line; do not edit.\n"
        << ".TH MODHOST 1 \"\" \"modhost " MODHOST_VERSION "\" \"User Commands\"\n"
        << ".nh\n.ad l\n"
        << ".SH NAME\nmodhost \\- load a module plug\\-in and work with it as a host does\n"
        << ".SH SYNOPSIS\n";
    for (const CLI::App* command : app.get_subcommands({})) {
        out << CommandUsage(*command) << "\n.br\n";
    }
    out << Bold("modhost") << " [" << Bold("--help") << "|" << Bold("--version") << "]\n";
    out << ".SH DESCRIPTION\n"
        << Bold("modhost") << " loads a module plug\\-in, a shared library of either frame "
        << "generation, and works with it as a host does: it describes the module, runs audio "
        << "through it into a sound file, measures its frequency response, and checks it as a "
        << "demanding host would. Every command first loads and describes the plug\\-in in a "
        << "child process, so that a plug\\-in that crashes or hangs there ends the command with "
        << "a message and a status of its own.\n"
        << ".SH OPTIONS\n";
    for (const OptionFacts& option : OptionsOf(app)) WriteOption(option, out);
    out << ".SH COMMANDS\n";
    for (const CLI::App* command : app.get_subcommands({})) WriteCommand(*command, out);
    WriteSearch(out);
    WriteEnvironment(out);
    WriteFiles(out);
    WriteExitStatus(out);
    WriteExamples(examples, out);
    out << ".SH \"SEE ALSO\"\n" << Bold("lv2info") << "(1), " << Bold("lv2apply") << "(1)\n";
}

}  // namespace tools
