// modhost's man page and bash completion against the command line they are
// written from: every command and every option appears in both, the man page
// renders without a warning, and the completion, sourced in bash, offers the
// commands, each command's options, files and the modules found by name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Modhost.h"
#include "tools/modhost/CommandLine.h"

namespace tools_test {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The standard output of a shell command line, and its status.
std::pair<int, std::string> Shell(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, ""};
    std::array<char, 4096> buffer;
    while (std::size_t got = fread(buffer.data(), 1, buffer.size(), pipe)) {
        out.append(buffer.data(), got);
    }
    return {pclose(pipe), out};
}

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// An option's names as a user types them: "-o", "--out"; "PLUGIN".
std::vector<std::string> NamesOf(const CLI::Option& option) {
    std::vector<std::string> names;
    for (const std::string& name : option.get_snames()) names.push_back("-" + name);
    for (const std::string& name : option.get_lnames()) names.push_back("--" + name);
    if (names.empty()) names.push_back(option.get_name(true));
    return names;
}

class Docs : public ::testing::Test {
protected:
    Docs() : m_app(tools::MakeCommandLine(&m_exitCode)) {}
    int m_exitCode = 0;
    std::unique_ptr<CLI::App> m_app;
};

// The page as it reads: no font changes, "\-" a hyphen.
std::string PlainRoff(const std::string& roff) {
    std::string out;
    for (std::size_t i = 0; i < roff.size(); ++i) {
        if (roff.compare(i, 2, "\\-") == 0) {
            out += '-';
            ++i;
        } else if (roff.compare(i, 2, "\\f") == 0) {
            i += 2;
        } else if (roff.compare(i, 2, "\\&") == 0) {
            ++i;
        } else {
            out += roff[i];
        }
    }
    return out;
}

// The text from the line `heading` to the next heading of its level.
std::string Section(const std::string& page, const std::string& heading) {
    const std::size_t start = page.find("\n" + heading + "\n");
    if (start == std::string::npos) return "";
    const std::string level = heading.substr(0, 4);  // ".SH " or ".SS "
    std::size_t end = page.find("\n" + level, start + 1);
    if (level == ".SS ") end = std::min(end, page.find("\n.SH ", start + 1));
    return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// `name` as a whole word of `text`: not part of a longer option name.
bool HasWord(const std::string& text, const std::string& name) {
    const auto part = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
    };
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const bool before = at == 0 || !part(text[at - 1]);
        const bool after = at + name.size() == text.size() || !part(text[at + name.size()]);
        if (before && after) return true;
    }
    return false;
}

TEST_F(Docs, ManPageDescribesEveryCommandAndOption) {
    const std::string page = PlainRoff(ReadFile(MODHOST_MAN_PAGE));
    ASSERT_FALSE(page.empty()) << MODHOST_MAN_PAGE;
    const std::string options = Section(page, ".SH OPTIONS");
    for (const CLI::Option* option : m_app->get_options()) {
        for (const std::string& name : NamesOf(*option)) {
            EXPECT_TRUE(HasWord(options, name)) << "modhost " << name;
        }
    }
    for (const CLI::App* command : m_app->get_subcommands({})) {
        const std::string section = Section(page, ".SS " + command->get_name());
        ASSERT_FALSE(section.empty()) << "no section for " << command->get_name();
        EXPECT_NE(section.find(command->get_description()), std::string::npos)
            << command->get_name();
        for (const CLI::Option* option : command->get_options()) {
            for (const std::string& name : NamesOf(*option)) {
                EXPECT_TRUE(HasWord(section, name))
                    << "modhost " << command->get_name() << " " << name;
            }
        }
    }
    for (const char* heading :
         {".SH SYNOPSIS", ".SH \"PLUG-INS BY NAME\"", ".SH ENVIRONMENT", ".SH FILES",
          ".SH \"EXIT STATUS\"", ".SH EXAMPLES", ".SH \"SEE ALSO\""}) {
        EXPECT_FALSE(Section(page, heading).empty()) << heading;
    }
}

TEST_F(Docs, ManPageRendersWithoutWarnings) {
    if (Shell("command -v man >/dev/null 2>&1").first != 0) {
        GTEST_SKIP() << "man is not installed (scripts/bootstrap installs man-db)";
    }
    // Standard error only: what man and groff warn of.
    const auto [status, warnings] =
        Shell("MANWIDTH=80 man --warnings -l " + Quoted(MODHOST_MAN_PAGE) + " 2>&1 >/dev/null");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(warnings, "");
}

// What the completion offers for the words typed so far, the last one being
// completed; run in `folder` with `environment` set.
std::set<std::string> Offers(const std::vector<std::string>& words,
                             const std::map<std::string, std::string>& environment = {},
                             const std::string& folder = ".") {
    std::string script = "source " + Quoted(MODHOST_COMPLETION) + " && COMP_WORDS=(";
    for (const std::string& word : words) script += Quoted(word) + " ";
    script += "); COMP_CWORD=" + std::to_string(words.size() - 1) +
              "; _modhost; printf '%s\\n' \"${COMPREPLY[@]}\"";
    std::string command = "cd " + Quoted(folder) + " && env";
    for (const auto& [name, value] : environment) command += " " + Quoted(name + "=" + value);
    const auto [status, out] = Shell(command + " bash --norc -c " + Quoted(script));
    EXPECT_EQ(status, 0) << script;
    std::set<std::string> offers;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) offers.insert(line);
    }
    return offers;
}

TEST_F(Docs, CompletionIsRegisteredForModhost) {
    const auto [status, out] =
        Shell("bash --norc -c " +
              Quoted("source " + Quoted(MODHOST_COMPLETION) + " && complete -p modhost"));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "complete -F _modhost modhost\n");
}

TEST_F(Docs, CompletionOffersEveryCommandFirst) {
    std::set<std::string> expected;
    for (const CLI::App* command : m_app->get_subcommands({})) expected.insert(command->get_name());
    for (const CLI::Option* option : m_app->get_options()) {
        for (const std::string& name : NamesOf(*option)) expected.insert(name);
    }
    EXPECT_EQ(Offers({"modhost", ""}), expected);
}

TEST_F(Docs, CompletionOffersEachCommandsOptions) {
    for (const CLI::App* command : m_app->get_subcommands({})) {
        std::set<std::string> named, longNames;
        for (const CLI::Option* option : command->get_options()) {
            if (option->get_positional()) continue;
            for (const std::string& name : NamesOf(*option)) {
                named.insert(name);
                if (name.rfind("--", 0) == 0) longNames.insert(name);
            }
        }
        const std::string name = command->get_name();
        EXPECT_EQ(Offers({"modhost", name, "-"}), named) << name;
        EXPECT_EQ(Offers({"modhost", name, "--"}), longNames) << name;
        // Past the plug-in and other options' values too.
        EXPECT_EQ(Offers({"modhost", name, "Tavrel", "--"}), longNames) << name;
    }
}

TEST_F(Docs, CompletionOffersFilesModulesAndChoices) {
    Scratch scratch;
    ASSERT_EQ(mkdir(scratch.Path("modules").c_str(), 0755), 0);
    scratch.WriteText("modules/Filter.so", "");
    scratch.WriteText("modules/notes.txt", "");
    scratch.WriteText("input.wav", "");
    const std::map<std::string, std::string> environment = {
        {"MODHOST_PATH", scratch.Path("modules")}, {"HOME", scratch.Path("")}};
    const std::string here = scratch.Path("");

    // The plug-in: a file here, or a module's name from the search's folders.
    EXPECT_EQ(Offers({"modhost", "info", "Fi"}, environment, here),
              std::set<std::string>{"Filter"});
    EXPECT_EQ(Offers({"modhost", "info", "in"}, environment, here),
              std::set<std::string>{"input.wav"});
    // A flag takes no value: the plug-in follows it.
    EXPECT_EQ(Offers({"modhost", "info", "--json", "Fi"}, environment, here),
              std::set<std::string>{"Filter"});
    // Options that take files, before and after the plug-in.
    EXPECT_EQ(Offers({"modhost", "render", "--in", "in"}, environment, here),
              std::set<std::string>{"input.wav"});
    EXPECT_EQ(Offers({"modhost", "render", "Filter", "-o", "in"}, environment, here),
              std::set<std::string>{"input.wav"});
    // The value of an option that takes no file is not completed.
    EXPECT_TRUE(Offers({"modhost", "render", "--set", "in"}, environment, here).empty());
    EXPECT_TRUE(Offers({"modhost", "render", "--at", "2s", "in"}, environment, here).empty());

    // The choices of an option limited to a list, as the command line has them.
    for (const CLI::App* command : m_app->get_subcommands({})) {
        for (const CLI::Option* option : command->get_options()) {
            const std::string type = option->get_type_name();
            const std::size_t brace = type.find(":{");
            if (brace == std::string::npos) continue;
            std::set<std::string> choices;
            std::istringstream list(type.substr(brace + 2, type.size() - brace - 3));
            for (std::string choice; std::getline(list, choice, ',');) choices.insert(choice);
            EXPECT_EQ(Offers({"modhost", command->get_name(), NamesOf(*option).back(), ""}),
                      choices)
                << command->get_name() << " " << NamesOf(*option).back();
        }
    }
}

}  // namespace
}  // namespace tools_test
