// A plug-in given by name: the folders searched and their order, names and
// paths told apart, and the message when the name is found nowhere. Every
// command finds its plug-in the same way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "Modhost.h"

namespace tools_test {
namespace {

// Placeholders: {dir} the scratch folder (ending in '/'). The scratch holds
//   a/Mod.so                          Sarnic
//   b/Mod.so                          Tavrel
//   empty/                            nothing
//   home/.local/lib/se-modules/       Mod.so Tavrel, Home.so Sarnic
//   prefix/bin/modhost                a copy of modhost
//   prefix/lib/se-modules/            Mod.so Sarnic, Beside.so Sarnic
// and the working folder is {dir}work/ unless the case says otherwise.
struct SearchCase {
    const char* name;
    // The copy in prefix/bin finds prefix/lib/se-modules by its own place, which holds Beside.so
    // and a Sarnic Mod.so.
    bool beside;              // run prefix/bin/modhost instead of the built one
    const char* modhostPath;  // MODHOST_PATH
    const char* home;         // HOME
    const char* folder;       // working folder
    std::vector<std::string> args;
    // This is 0 when the plug-in was found and read; the cases expect 1 when a name or path leads
    // to no file.
    int exitCode;
    // Each text need only appear somewhere in the two outputs, in any order; an empty list checks
    // the exit code alone.
    std::vector<std::string> expected;  // in standard output and error
};

void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }

// gtest builds a new fixture for each case, so every case gets a fresh scratch tree and none sees
// another's files.
class Search : public ::testing::TestWithParam<SearchCase> {
protected:
    void SetUp() override {
        // Parents come before their children because mkdir makes one level at a time. "home" must
        // exist before "home/.local".
        for (const char* folder : {"a", "b", "empty", "work", "home", "home/.local",
                                   "home/.local/lib", "home/.local/lib/se-modules", "prefix",
                                   "prefix/bin", "prefix/lib", "prefix/lib/se-modules"}) {
            // A fatal failure here ends SetUp, and gtest then skips the test body.
            ASSERT_EQ(mkdir(m_scratch.Path(folder).c_str(), 0755), 0) << folder;
        }
        // Mod.so is Sarnic in a/ and prefix/ but Tavrel in b/ and home/, so the module's name in
        // the output tells which folder won. For example, "PathVariableBeforeHome" expects Sarnic
        // because a/ comes before home/.
        const std::string tavrel = PluginFile("Tavrel"), sarnic = PluginFile("Sarnic");
        CopyExecutable(sarnic, m_scratch.Path("a/Mod.so"));
        CopyExecutable(tavrel, m_scratch.Path("b/Mod.so"));
        CopyExecutable(tavrel, m_scratch.Path("home/.local/lib/se-modules/Mod.so"));
        CopyExecutable(sarnic, m_scratch.Path("home/.local/lib/se-modules/Home.so"));
        // The copy sits in prefix/bin so that its parent's lib/se-modules is the folder beside
        // modhost.
        CopyExecutable(MODHOST_PATH, m_scratch.Path("prefix/bin/modhost"));
        CopyExecutable(sarnic, m_scratch.Path("prefix/lib/se-modules/Mod.so"));
        CopyExecutable(sarnic, m_scratch.Path("prefix/lib/se-modules/Beside.so"));
    }
    // The scratch path ends in '/', so "{dir}a" expands to "<scratch>/a" and "{dir}" alone to the
    // scratch folder itself.
    std::string Expand(const std::string& text) const {
        return tools_test::Expand(text, {{"{dir}", m_scratch.Path("")}});
    }
    Scratch m_scratch;
};

TEST_P(Search, FindsThePlugin) {
    const SearchCase& c = GetParam();
    std::vector<std::string> args;
    // Case arguments may hold {dir} too, such as the absolute "{dir}b/Mod.so" that must be opened
    // as a path and not searched for.
    for (const std::string& arg : c.args) args.push_back(Expand(arg));
    // Only the copy in prefix/bin has a folder beside it with plug-ins; the built modhost's own
    // place holds none of the scratch files.
    const std::string program = c.beside ? m_scratch.Path("prefix/bin/modhost") : MODHOST_PATH;
    // HOME and MODHOST_PATH come from the case, and so does the working folder.
    // "AFileInTheWorkingFolderIsAPath" runs in {dir}a so that "Mod.so" there is Sarnic, while the
    // search path's b/ would give Tavrel.
    const RunResult run = ModhostAt(
        program, args, {{"MODHOST_PATH", Expand(c.modhostPath)}, {"HOME", Expand(c.home)}},
        Expand(c.folder));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    for (const std::string& text : c.expected) {
        // Standard output and error are searched together, since a found module's description and
        // a not-found message go to different streams.
        EXPECT_NE((run.out + run.err).find(Expand(text)), std::string::npos)
            << "expected [" << Expand(text) << "] in:\n"
            << run.out << run.err;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Modhost, Search,
    ::testing::Values(
        SearchCase{"PathVariableBeforeHome", false, "{dir}a", "{dir}home", "{dir}work", {"info", "Mod"}, 0, {"Name:       Sarnic"}},
        SearchCase{"EmptyEntriesIgnoredAndEachFolderInTurn", false, "::{dir}empty::{dir}b:", "{dir}home", "{dir}work", {"info", "Mod"}, 0, {"Name:       Tavrel"}},
        SearchCase{"HomeBeforeTheFolderBesideModhost", true, "", "{dir}home", "{dir}work", {"info", "Mod"}, 0, {"Name:       Tavrel"}},
        SearchCase{"TheFolderBesideModhost", true, "{dir}empty", "{dir}empty", "{dir}work", {"info", "Beside"}, 0, {"Name:       Sarnic"}},
        SearchCase{"ARelativeHomeIsNoFolder", false, "", "home", "{dir}", {"info", "Home"}, 1, {"no such file"}},
        SearchCase{"ANameEndingInSo", false, "{dir}a", "{dir}home", "{dir}work", {"info", "Mod.so"}, 0, {"Name:       Sarnic"}},
        SearchCase{"APathIsNotSearched", false, "{dir}a", "{dir}home", "{dir}work", {"info", "{dir}b/Mod.so"}, 0, {"Name:       Tavrel"}},
        SearchCase{"ARelativePathIsNotSearched", false, "{dir}", "{dir}home", "{dir}work", {"info", "a/Mod.so"}, 1, {"a/Mod.so: no such file"}},
        SearchCase{"AFileInTheWorkingFolderIsAPath", false, "{dir}b", "{dir}home", "{dir}a", {"info", "Mod.so"}, 0, {"Name:       Sarnic"}},
        SearchCase{"ANameFoundNowhere", false, ":{dir}a:", "{dir}home", "{dir}work", {"info", "Nothing"}, 1,
                   {"modhost info: Nothing: no such file, and no Nothing.so in {dir}a, {dir}home/.local/lib/se-modules, ",
                    "/usr/local/lib/se-modules, /usr/lib/se-modules (MODHOST_PATH=FOLDER:... adds folders to search)"}},
        SearchCase{"RenderByName", false, "{dir}b", "{dir}home", "{dir}work", {"render", "Mod", "-o", "{dir}out.wav", "--duration", "64smp"}, 0, {"rendered"}},
        SearchCase{"ResponseByName", false, "{dir}b", "{dir}home", "{dir}work", {"response", "Mod", "-o", "{dir}r", "--points", "2", "--no-plot", "-q"}, 0, {}},
        SearchCase{"ValidateByNameReportsTheFile", false, "{dir}a", "{dir}home", "{dir}work", {"validate", "Mod", "--only", "description-texts", "--strictness", "1", "--seed", "1", "-q"}, 0, {"{dir}a/Mod.so"}},
        SearchCase{"ValidateOfANameFoundNowhere", false, "{dir}a", "{dir}home", "{dir}work", {"validate", "Nothing", "--json", "-q"}, 1, {"no Nothing.so in {dir}a"}}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace tools_test
