// A plug-in the user may not read, or one behind a folder the user may not
// search, is said to be so (status 1), not to be missing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "Modhost.h"

namespace tools_test {
namespace {

// Run as root, whom permissions do not bind, modhost acts as nobody.
constexpr unsigned kNobody = 65534;

struct UnreadableCase {
    const char* name;
    const char* command;
    const char* plugin;  // in the scratch folder
    const char* message;
};

void PrintTo(const UnreadableCase& c, std::ostream* out) { *out << c.name; }

class Unreadable : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(Unreadable, IsRefusedForPermission) {
    const UnreadableCase& c = GetParam();
    Scratch scratch;
    ASSERT_EQ(chmod(scratch.Path("").c_str(), 0755), 0);
    const std::string closed = scratch.Path("closed");
    ASSERT_EQ(mkdir(closed.c_str(), 0755), 0);
    // Copies of a plug-in that loads, so that only the permissions refuse them.
    for (const std::string& path : {scratch.Path("Locked.so"), closed + "/Tavrel.so"}) {
        std::ifstream in(PluginFile("Tavrel"), std::ios::binary);
        std::ofstream(path, std::ios::binary) << in.rdbuf();
    }
    ASSERT_EQ(chmod(scratch.Path("Locked.so").c_str(), 0), 0);
    ASSERT_EQ(chmod(closed.c_str(), 0), 0);

    std::vector<std::string> args = {c.command, scratch.Path(c.plugin)};
    if (std::string(c.command) == "render") {
        args.insert(args.end(), {"-o", scratch.Path("out.wav")});
    }
    const RunResult run =
        geteuid() == 0 ? ReachableCopy({}).ModhostAs(kNobody, kNobody, args) : Modhost(args);
    chmod(closed.c_str(), 0755);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find(scratch.Path(c.plugin) + ": " + c.message), std::string::npos)
        << run.err;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Modhost, Unreadable,
    ::testing::Values(
        UnreadableCase{"InfoOfAnUnreadableFile", "info", "Locked.so", "permission denied (the file is not readable for you)"},
        UnreadableCase{"ValidateOfAnUnreadableFile", "validate", "Locked.so", "permission denied (the file is not readable for you)"},
        UnreadableCase{"RenderBehindAClosedFolder", "render", "closed/Tavrel.so", "permission denied (a folder on its path is not searchable for you)"}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace tools_test
