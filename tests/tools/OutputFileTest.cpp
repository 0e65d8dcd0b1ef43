// How render replaces a file that is there: it keeps to what the file and its
// folder allow an ordinary user, writes through symbolic links, keeps the
// file's permissions, and clears the temporary files of killed runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Modhost.h"

namespace tools_test {
namespace {

// Run as root, the tests act as an ordinary user: nobody.
constexpr unsigned kNobody = 65534;
bool AsRoot() { return geteuid() == 0; }

// Renders as the user the tests act as. As root, that is nobody, who runs a
// copy of modhost and the plug-in in a folder it can reach: the build tree
// may lie where only root can enter.
class UserRender {
public:
    UserRender() {
        if (AsRoot()) m_copy.emplace(std::vector<std::string>{"Sarnic"});
    }
    // Empty when the user can render here, else why not.
    std::string Unusable() const {
        const std::string why = m_copy ? m_copy->Unreachable(kNobody, kNobody) : "";
        return why.empty() ? why : "user nobody cannot run modhost from TMPDIR: " + why;
    }
    RunResult Into(const std::string& output) const {
        const std::vector<std::string> args = {
            "render",     m_copy ? m_copy->PluginFile("Sarnic") : PluginFile("Sarnic"),
            "-o",         output,
            "--set",      "Input=1",
            "--duration", "100smp",
            "-q"};
        return m_copy ? m_copy->ModhostAs(kNobody, kNobody, args) : Modhost(args);
    }

private:
    std::optional<ReachableCopy> m_copy;
};

// Gives `path` to the user the tests act as.
void GiveToUser(const std::string& path) {
    if (AsRoot()) {
        ASSERT_EQ(lchown(path.c_str(), kNobody, kNobody), 0) << path;
    }
}

std::string Contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct RefusalCase {
    const char* name;
    bool anotherOwner;  // the file belongs to root, not the user
    mode_t fileMode;
    bool lockedFolder;  // the folder belongs to root and the user cannot write it
    const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, LeaveTheFileAsItWas) {
    const RefusalCase& c = GetParam();
    if (c.anotherOwner && !AsRoot()) GTEST_SKIP() << "needs root to make a file of another user";
    const UserRender render;
    if (const std::string why = render.Unusable(); !why.empty()) GTEST_SKIP() << why;
    Scratch scratch;
    ASSERT_EQ(chmod(scratch.Path("").c_str(), 0755), 0);
    const std::string folder = scratch.Path("folder");
    ASSERT_EQ(mkdir(folder.c_str(), c.lockedFolder ? 0755 : 0777), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.lockedFolder ? 0755 : 0777), 0);
    if (!c.lockedFolder) GiveToUser(folder);
    const std::string file = folder + "/out.wav";
    std::ofstream(file) << "original";
    ASSERT_EQ(chmod(file.c_str(), c.fileMode), 0);
    if (!c.anotherOwner) GiveToUser(file);
    if (c.lockedFolder && !AsRoot()) {
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    }
    struct stat before;
    ASSERT_EQ(stat(file.c_str(), &before), 0);

    const RunResult run = render.Into(file);
    if (c.lockedFolder && !AsRoot()) chmod(folder.c_str(), 0755);
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    struct stat after;
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(Contents(file), "original");
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Render, Refusals,
    ::testing::Values(
        RefusalCase{"ReadOnlyFileOfRoot", true, 0444, false, "out.wav\": Permission denied (the file is not writable for you)"},
        RefusalCase{"ReadOnlyFileOfRootInLockedFolder", true, 0444, true, "out.wav\": Permission denied (the file is not writable for you)"},
        RefusalCase{"OwnReadOnlyFile", false, 0444, false, "(the file is not writable for you)"},
        RefusalCase{"OwnFileInLockedFolder", false, 0644, true, "folder\": Permission denied (the file is written beside its place"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(Render, WritesThroughASymbolicLinkAndKeepsTheMode) {
    const UserRender render;
    if (const std::string why = render.Unusable(); !why.empty()) GTEST_SKIP() << why;
    Scratch scratch;
    ASSERT_EQ(chmod(scratch.Path("").c_str(), 0777), 0);
    const std::string target = scratch.Path("target.wav");
    const std::string link = scratch.Path("link.wav");
    std::ofstream(target) << "original";
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    GiveToUser(target);
    ASSERT_EQ(symlink("target.wav", link.c_str()), 0);
    GiveToUser(link);

    const RunResult run = render.Into(link);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    struct stat linkInfo, targetInfo;
    ASSERT_EQ(lstat(link.c_str(), &linkInfo), 0);
    EXPECT_TRUE(S_ISLNK(linkInfo.st_mode));
    ASSERT_EQ(stat(target.c_str(), &targetInfo), 0);
    EXPECT_EQ(targetInfo.st_mode & 07777, 0640u);
    EXPECT_EQ(targetInfo.st_uid, AsRoot() ? kNobody : geteuid());
    const SoundData sound = ReadSoundFile(target);
    ASSERT_EQ(sound.channels, 1);
    EXPECT_EQ(sound.channel[0].size(), 100u);
    EXPECT_EQ(scratch.List(), (std::vector<std::string>{"link.wav", "target.wav"}));
}

// A killed run cannot clean up; the next run for the same file removes what
// it left, and only what a process no longer running left.
TEST(Render, TheNextRunRemovesTheLeftoversOfAKilledOne) {
    Scratch scratch;
    const std::string output = scratch.Path("long.wav");
    const int ended = ModhostSignalled({"render", PluginFile("Tavrel"), "-o", output, "--signal",
                                        "noise", "--duration", "40000s", "--quiet"},
                                       SIGKILL, [&] { return !scratch.List().empty(); });
    ASSERT_EQ(ended, SIGKILL);
    ASSERT_EQ(scratch.List().size(), 1u);
    const std::string killed = scratch.List()[0];
    EXPECT_EQ(killed.rfind(".long.wav.partial-", 0), 0u) << killed;
    // One of a process that still runs: this one.
    const std::string running = ".long.wav.partial-" + std::to_string(getpid()) + "-abcdef";
    scratch.WriteText(running, "busy");

    const RunResult run = Modhost({"render", PluginFile("Sarnic"), "-o", output, "--set", "Input=1",
                                   "--duration", "10smp", "-q"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("removed \"" + scratch.Path(killed) + "\""), std::string::npos)
        << run.err;
    EXPECT_EQ(scratch.List(), (std::vector<std::string>{running, "long.wav"}));
}

}  // namespace
}  // namespace tools_test
