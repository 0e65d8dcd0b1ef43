// The folders searched for a plug-in given by name, and their order, from
// the environment and the place of the running modhost.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tools/modhost/PluginSearch.h"

namespace tools_test {
namespace {

// Each case is one call of PluginSearchFolders and the whole list it must return, so a folder in
// the wrong place, missing or repeated fails the case. For example, in
// "InstalledInUsrKeepsLocalFirst" the executable "/usr/bin/modhost" leads to
// "/usr/lib/se-modules". That folder is already a system folder, so it shows up once, after
// "/usr/local/lib/se-modules".
struct FoldersCase {
    const char* name;
    // The cases brace the path variable's text first, then the home folder, then the executable's
    // path. Empty entries of the path variable are dropped, and a home that is not absolute adds
    // no folder.
    tools::SearchSettings settings;
    std::vector<std::string> folders;
};

// Failure messages name the case instead of dumping its fields.
void PrintTo(const FoldersCase& c, std::ostream* out) { *out << c.name; }

class Folders : public ::testing::TestWithParam<FoldersCase> {};

TEST_P(Folders, AreSearchedInOrder) {
    // Whole vectors are compared, so order and count both count. "::/a::/b:" must give "/a" and
    // "/b" before any other folder.
    EXPECT_EQ(tools::PluginSearchFolders(GetParam().settings), GetParam().folders);
}

// The build installs modhost in bin/ and the modules in lib/se-modules/.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    PluginSearch, Folders,
    ::testing::Values(
        FoldersCase{"Defaults", {"", "/home/u", "/opt/x/bin/modhost"},
                    {"/home/u/.local/lib/se-modules", "/opt/x/lib/se-modules", "/usr/local/lib/se-modules", "/usr/lib/se-modules"}},
        FoldersCase{"PathVariableFirstWithoutEmptyEntries", {"::/a::/b:", "/home/u", "/opt/x/bin/modhost"},
                    {"/a", "/b", "/home/u/.local/lib/se-modules", "/opt/x/lib/se-modules", "/usr/local/lib/se-modules", "/usr/lib/se-modules"}},
        FoldersCase{"PathVariableMayPutASystemFolderFirst", {"/usr/lib/se-modules", "", ""},
                    {"/usr/lib/se-modules", "/usr/local/lib/se-modules"}},
        FoldersCase{"NoHomeNorRelativeHome", {"", "home/u", "/opt/x/bin/modhost"},
                    {"/opt/x/lib/se-modules", "/usr/local/lib/se-modules", "/usr/lib/se-modules"}},
        FoldersCase{"InstalledInUsrKeepsLocalFirst", {"", "", "/usr/bin/modhost"},
                    {"/usr/local/lib/se-modules", "/usr/lib/se-modules"}},
        FoldersCase{"ExecutableOfUnknownPlace", {"", "/home/u/", ""},
                    {"/home/u/.local/lib/se-modules", "/usr/local/lib/se-modules", "/usr/lib/se-modules"}},
        FoldersCase{"WindowsExecutableKeepsItsDrive", {"", "", "C:\\x\\bin\\modhost.exe", {}},
                    {"C:/x/lib/se-modules"}},
        FoldersCase{"WindowsExecutableAtTheTopOfADrive", {"", "", "D:\\modhost.exe", {}},
                    {"D:/lib/se-modules"}}),
    [](const ::testing::TestParamInfo<FoldersCase>& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace tools_test
