// Loading plug-ins and the descriptions they give.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "FakeModule2.h"
#include "host/Host.h"
#include "se_sdk/ModuleRecord.h"
#include "se_sdk/SEPin.h"
#include "tests/support/ExpectedPin.h"
#include "tests/support/TavrelPins.h"

namespace host_test {
namespace {

using host::Generation;
using host::LoadError;

// PluginPath is expected to give a relative path under plugins/ with the platform's library
// suffix, so the tests below can name a built plug-in by its bare name.
TEST(PluginPath, NamesTheBuildsPluginFolder) {
#if defined(_WIN32)
    EXPECT_EQ(host::PluginPath("Tavrel"), "plugins/Tavrel.dll");
#else
    EXPECT_EQ(host::PluginPath("Tavrel"), "plugins/Tavrel.so");
#endif
}

TEST(Load, TellsGenerationsAndErrors) {
    // A file the system loader cannot take; no folder in its name on purpose.
    const std::string textFile = std::string("host_test_not_a_library") + HOST_TEST_LIBRARY_SUFFIX;
    // Only the content keeps the loader from taking this file: its name carries the same suffix a
    // real library has.
    if (std::FILE* file = std::fopen(textFile.c_str(), "wb")) {
        std::fputs("plain text, no library\n", file);
        std::fclose(file);
    }
    // Each row gives the error Load must report and, only for rows that load, the generation the
    // plug-in must announce; the failing rows' Generation::One is never read by the loop.
    struct Case {
        std::string path;
        LoadError error;
        Generation generation;
    } cases[] = {
        {host::PluginPath("Tavrel"), LoadError::None, Generation::One},
        {host::PluginPath("Sarnic"), LoadError::None, Generation::Two},
        {host::PluginPath("NoSuchPlugin"), LoadError::MissingFile, Generation::One},
        {textFile, LoadError::NotLoadable, Generation::One},
        {HOST_TEST_NO_EXPORTS, LoadError::NotAPlugin, Generation::One},
        {HOST_TEST_HALF_GENERATION2, LoadError::NotAPlugin, Generation::One},
    };
    // A success must convert to true, report the row's generation and keep the path unchanged; a
    // failure must convert to false, and its message must contain the path, so every error names
    // the file it is about.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        host::LoadResult result = host::Plugin::Load(c.path);
        EXPECT_EQ(result.error, c.error) << result.message;
        if (c.error == LoadError::None) {
            // ASSERT returns from the whole test before result.plugin is dereferenced, so the rows
            // after it are not checked.
            ASSERT_TRUE(result);
            EXPECT_EQ(result.plugin->generation(), c.generation);
            EXPECT_EQ(result.plugin->path(), c.path);
        } else {
            EXPECT_FALSE(result);
            EXPECT_NE(result.message.find(c.path), std::string::npos) << result.message;
        }
    }
    std::remove(textFile.c_str());
}

#if !defined(_WIN32)
// The message holds only the text after the path, because Mismatches compares against path + ": "
// + message, e.g. "/tmp/host-test-ab12cd/None.so: no such file".
struct DeniedCase {
    std::string path;
    LoadError error;
    std::string message;  // after the path
};

// What Load answers otherwise than `cases` expect, one line per case.
std::string Mismatches(const std::vector<DeniedCase>& cases) {
    // An empty result means every case matched, so a single EXPECT_EQ against "" reports all
    // mismatches at once, and a child process can hand back its findings as plain text.
    std::string found;
    for (const DeniedCase& c : cases) {
        const host::LoadResult result = host::Plugin::Load(c.path);
        if (result.error != c.error || result.message != c.path + ": " + c.message) {
            // The enum is cast to int so that std::to_string can print it.
            found += c.path + ": error " + std::to_string(static_cast<int>(result.error)) +
                     ", message \"" + result.message + "\"\n";
        }
    }
    return found;
}

// Mismatches(cases) as the user nobody sees them, from a child process:
// permissions do not bind root.
std::string MismatchesAsNobody(const std::vector<DeniedCase>& cases) {
    // The same number is used as both group id and user id.
    constexpr unsigned kNobody = 65534;
    int fds[2];
    // A non-empty text is returned so that the caller's comparison with "" fails instead of
    // passing.
    if (pipe(fds) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // setgid has to come before setuid, because once root is given up the process can no
        // longer change its group; if either call fails, a fixed text makes the test fail instead
        // of running the checks as root.
        const std::string found = setgid(kNobody) == 0 && setuid(kNobody) == 0
                                      ? Mismatches(cases)
                                      : std::string("cannot act as nobody");
        (void)!write(fds[1], found.data(), found.size());
        // _exit skips atexit handlers and static destructors, so the forked copy of the test
        // runner does not run its own shutdown or flush stdio buffers it shares with the parent.
        _exit(0);
    }
    // The parent closes its write end so that read returns 0 once the child exits; if it stayed
    // open, the loop below would never end.
    close(fds[1]);
    std::string found;
    char chunk[256];
    for (ssize_t got; (got = read(fds[0], chunk, sizeof chunk)) > 0;) {
        found.append(chunk, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    int status = 0;
    // Waiting reaps the child; its status is not looked at, so the verdict rests only on the text
    // received.
    waitpid(child, &status, 0);
    return found;
}

// A plug-in the user may not read, or that lies behind a folder the user
// may not search, is told apart from one that is not there.
TEST(Load, TellsDeniedPermissionFromAMissingFile) {
    const char* base = std::getenv("TMPDIR");
    // TMPDIR is used only when it is set and not empty; otherwise /tmp is used.
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/host-test-XXXXXX";
    // mkdtemp replaces the Xs in place, so the pattern has to be a writable string, and dir is
    // copied from it only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string dir = pattern;
    const std::string locked = dir + "/Locked.so";
    const std::string closed = dir + "/closed";
    const std::string behind = closed + "/Plugin.so";
    // mkdtemp makes the folder with mode 0700; 0755 lets a non-root user search it and reach
    // None.so and closed.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(closed.c_str(), 0755), 0);
    // Both files must be written before the modes are dropped, since creating behind needs closed
    // to be searchable.
    for (const std::string& path : {locked, behind}) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << path;
        std::fputs("no library\n", file);
        std::fclose(file);
    }
    // Mode 0 makes Locked.so unreadable and closed unsearchable, so Plugin.so, which does exist,
    // cannot be reached through it.
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    ASSERT_EQ(chmod(closed.c_str(), 0), 0);

    const std::vector<DeniedCase> cases = {
        {locked, LoadError::NoPermission, "permission denied (the file is not readable for you)"},
        {behind, LoadError::NoPermission,
         "permission denied (a folder on its path is not searchable for you)"},
        {dir + "/None.so", LoadError::MissingFile, "no such file"},
    };
    // Permission bits do not bind root, so under effective uid 0 the checks run in a child process
    // that has given root up.
    EXPECT_EQ(geteuid() == 0 ? MismatchesAsNobody(cases) : Mismatches(cases), "");

    // Search permission has to come back before behind can be removed, and the files must go
    // before their folders, since rmdir needs an empty folder.
    chmod(closed.c_str(), 0755);
    std::remove(behind.c_str());
    std::remove(locked.c_str());
    rmdir(closed.c_str());
    rmdir(dir.c_str());
}
#endif

using test_support::ExpectedPin;

// Each pin's index and hostIndex must both equal its row position, so no pin of these modules is
// skipped for the host; a null text in a row means its has-flag is false and its text is empty.
void ExpectPins(const host::ModuleDescription& d, const std::vector<ExpectedPin>& rows) {
    ASSERT_EQ(d.pins.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        const host::PinDescription& pin = d.pins[i];
        EXPECT_EQ(pin.index, static_cast<std::int32_t>(i));
        EXPECT_EQ(pin.hostIndex, static_cast<std::int32_t>(i));
        EXPECT_EQ(pin.name, rows[i].name);
        EXPECT_EQ(pin.direction, rows[i].direction);
        EXPECT_EQ(pin.datatype, rows[i].datatype);
        EXPECT_EQ(pin.hasDefaultText, rows[i].defaultText != nullptr);
        EXPECT_EQ(pin.defaultText, rows[i].defaultText != nullptr ? rows[i].defaultText : "");
        EXPECT_EQ(pin.hasExtraText, rows[i].extraText != nullptr);
        EXPECT_EQ(pin.extraText, rows[i].extraText != nullptr ? rows[i].extraText : "");
        EXPECT_EQ(pin.flags, 0);
        EXPECT_EQ(pin.variable, nullptr) << "the instance asked is gone";
    }
}

TEST(Describe, Tavrel) {
    host::LoadResult loaded = host::Plugin::Load(host::PluginPath("Tavrel"));
    ASSERT_TRUE(loaded) << loaded.message;
    host::ModuleDescription d;
    std::string error;
    ASSERT_TRUE(loaded.plugin->Describe(&d, &error)) << error;
    EXPECT_EQ(d.generation, Generation::One);
    EXPECT_EQ(d.name, "Tavrel");
    EXPECT_EQ(d.id, "corvick Tavrel");
    EXPECT_EQ(d.about,
              "TavrelV1.1.1\n(c) corvick. All rights reserved.\nhttps://corvick.example.com\n"
              "modules@corvick.example.com");
    EXPECT_EQ(d.version, se_sdk::kGeneration1Version);
    ExpectPins(d, std::vector<ExpectedPin>(std::begin(test_support::kTavrelPins),
                                           std::end(test_support::kTavrelPins)));
    EXPECT_EQ(d.HostPinCount(), 12);
    // After Describe, the orphan-call registry is expected to be empty.
    EXPECT_TRUE(host::OrphanCalls().All().empty());
}

TEST(Describe, Sarnic) {
    host::LoadResult loaded = host::Plugin::Load(host::PluginPath("Sarnic"));
    ASSERT_TRUE(loaded) << loaded.message;
    host::ModuleDescription d;
    std::string error;
    ASSERT_TRUE(loaded.plugin->Describe(&d, &error)) << error;
    EXPECT_EQ(d.generation, Generation::Two);
    EXPECT_EQ(d.name, "Sarnic");
    EXPECT_EQ(d.id, "Sarnic 1.1+");
    // rfind(prefix, 0) == 0 checks only that the about text starts with the prefix and ignores the
    // rest.
    EXPECT_EQ(d.about.rfind("Sarnic v1.1\n", 0), 0u) << d.about;
    EXPECT_EQ(d.version, 2230);
    ExpectPins(d, {
                      {"Input", 0, 5, nullptr, nullptr},
                      {"Threshold", 0, 5, nullptr, nullptr},
                      {"Output", 1, 5, nullptr, nullptr},
                  });
}

// Index 1 is refused: Describe must fail, say "refused" and leave d as it was; CreateInstance must
// fail for that index, and also for kind 2 at index 0.
TEST(Describe, RefusedModuleIndexIsAnError) {
    host::Plugin fake(FakeModule2::Entries());
    host::ModuleDescription d;
    d.name = "untouched";
    std::string error;
    host::InstanceOptions options;
    options.moduleIndex = 1;
    EXPECT_FALSE(fake.Describe(&d, &error, options));
    EXPECT_NE(error.find("refused"), std::string::npos) << error;
    EXPECT_EQ(d.name, "untouched");
    EXPECT_EQ(fake.CreateInstance(options), nullptr);
    options.moduleIndex = 0;
    options.kind = 2;
    EXPECT_EQ(fake.CreateInstance(options), nullptr);
}

// One module per library for both of ours; a generation-1 library has no
// module 1 to describe or create.
TEST(Describe, ModuleCountAndIndex) {
    for (const char* name : {"Tavrel", "Sarnic"}) {
        SCOPED_TRACE(name);
        host::LoadResult loaded = host::Plugin::Load(host::PluginPath(name));
        ASSERT_TRUE(loaded) << loaded.message;
        EXPECT_EQ(loaded.plugin->ModuleCount(), 1);
        host::InstanceOptions options;
        options.moduleIndex = 1;
        host::ModuleDescription d;
        std::string error;
        // Index 1 is past the one module, so Describe fails with an error that names "module 1"
        // and no instance is made.
        EXPECT_FALSE(loaded.plugin->Describe(&d, &error, options));
        EXPECT_NE(error.find("module 1"), std::string::npos) << error;
        EXPECT_EQ(loaded.plugin->CreateInstance(options), nullptr);
    }
    EXPECT_EQ(host::Plugin(FakeModule2::Entries()).ModuleCount(), 1);
}

TEST(Describe, SkippedAndRepeatingDescriptions) {
    host::Plugin fake(FakeModule2::Entries());
    host::ModuleDescription d;
    ASSERT_TRUE(fake.Describe(&d));
    EXPECT_EQ(d.name, "Fake2");
    EXPECT_EQ(d.version, 2230);
    ASSERT_EQ(d.pins.size(), 5u);
    // The second described pin has hostIndex -1, so it is hidden from the host; the other four are
    // numbered 0 to 3, which makes HostPinCount 4.
    const std::int32_t hostIndices[] = {0, -1, 1, 2, 3};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(d.pins[i].hostIndex, hostIndices[i]) << i;
    EXPECT_EQ(d.HostPinCount(), 4);
    EXPECT_EQ(d.ForHostPin(1)->name, "Out");
    // Host pin 6 lies past the last of the four host pins and is still expected to resolve to a
    // pin, the one named Aux.
    EXPECT_EQ(d.ForHostPin(6)->name, "Aux") << "repeated past the described pins";
    EXPECT_EQ(d.ForHostPin(-1), nullptr);
}

}  // namespace
}  // namespace host_test
