// Runs that ended modhost by a signal or by std::terminate, or with a status
// outside its table: a standard output that cannot be written, a module that
// crashes in modhost's own process, a file past the size limit. Each ends with its row's status
// and one message, and leaves no temporary file behind.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "Modhost.h"

namespace tools_test {
namespace {

// Placeholders in the arguments: {dir} the scratch folder, {tavrel} the
// plug-in, {faulty} the validator's test module, whose fault is `fault`
// (25: it aborts after some 40 process calls).
struct ExitCase {
    const char* name;
    std::vector<std::string> args;
    Output output;
    const char* fault;  // SE_VALIDATE_FAULT, or nullptr
    int exitCode;
    const char* message;  // in standard error, or in validate's report
};

void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.name; }

std::string Expand(const std::string& arg, const Scratch& scratch) {
    return tools_test::Expand(arg, {{"{dir}", scratch.Path("")},
                                    {"{tavrel}", PluginFile("Tavrel")},
                                    {"{faulty}", FAULTY_PATH}});
}

// Lines of modhost's own messages (progress lines of validate are not).
int MessageLines(const std::string& err) {
    std::istringstream lines(err);
    int count = 0;
    for (std::string line; std::getline(lines, line);) count += line.rfind("modhost", 0) == 0;
    return count;
}

class Ending : public ::testing::TestWithParam<ExitCase> {};

TEST_P(Ending, IsAStatusOfTheTable) {
    const ExitCase& c = GetParam();
    Scratch scratch;
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(Expand(arg, scratch));
    std::map<std::string, std::string> environment;
    if (c.fault != nullptr) environment["SE_VALIDATE_FAULT"] = c.fault;

    const RunResult run = Modhost(args, environment, c.output);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE((run.err + run.out).find(c.message), std::string::npos)
        << "expected [" << c.message << "] in:\n"
        << run.err << run.out;
    EXPECT_LE(MessageLines(run.err), 1) << run.err;
    for (const std::string& name : scratch.List()) {
        EXPECT_EQ(name.find(".partial-"), std::string::npos) << name;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Modhost, Ending,
    ::testing::Values(
        // Standard output that cannot be written: status 4, where a run that failed keeps its own.
        ExitCase{"InfoIntoAClosedOutput", {"info", "{tavrel}"}, Output::Closed, nullptr, 4, "modhost info: writing standard output failed: Bad file descriptor"},
        ExitCase{"InfoIntoAPipeWithoutReader", {"info", "--json", "{tavrel}"}, Output::PipeWithoutReader, nullptr, 4, "modhost info: writing standard output failed: Broken pipe"},
        ExitCase{"InfoIntoAFullDisk", {"info", "{tavrel}"}, Output::FullDisk, nullptr, 4, "modhost info: writing standard output failed: No space left on device"},
        ExitCase{"ValidateListIntoAFullDisk", {"validate", "--list", "--json"}, Output::FullDisk, nullptr, 4, "modhost validate: writing standard output failed"},
        ExitCase{"HelpIntoAClosedOutput", {"--help"}, Output::Closed, nullptr, 4, "modhost: writing standard output failed"},
        ExitCase{"RenderSummaryIntoAClosedOutput", {"render", "{tavrel}", "-o", "{dir}out.wav", "--duration", "10smp"}, Output::Closed, nullptr, 4, "modhost render: writing standard output failed"},
        ExitCase{"FailedInfoIntoAClosedOutput", {"info", "{dir}none.so"}, Output::Closed, nullptr, 1, "none.so: no such file"},
        // A module that aborts while it works in modhost's own process.
        ExitCase{"RenderOfACrashingModule", {"render", "{faulty}", "-o", "{dir}out.wav", "--signal", "noise", "-q"}, Output::File, "25", 2, "modhost render: the module crashed the process (signal 6, SIGABRT)"},
        ExitCase{"ResponseOfACrashingModule", {"response", "{faulty}", "-o", "{dir}r", "--block", "1", "--no-plot", "-q"}, Output::File, "25", 2, "modhost response: the module crashed the process (signal 6, SIGABRT)"},
        ExitCase{"ValidateInProcessOfACrashingModule", {"validate", "{faulty}", "--in-process", "--only", "processing-block-sizes", "--strictness", "1", "--seed", "3"}, Output::File, "25", 5, "modhost validate: the module crashed the process (signal 6, SIGABRT)"},
        ExitCase{"ValidateOfACrashingModule", {"validate", "{faulty}", "--only", "processing-block-sizes", "--strictness", "1", "--seed", "3"}, Output::File, "25", 5, "the module ended the process with signal 6"}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });
// clang-format on

// A file growing past the size limit (ulimit -f) ends the render by SIGXFSZ
// unless the signal is ignored; then the write fails as any other.
TEST(Render, PastTheFileSizeLimitIsAWriteFailure) {
    Scratch scratch;
    rlimit previous;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = 10000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const RunResult run =
        Modhost({"render", PluginFile("Tavrel"), "-o", scratch.Path("out.wav"), "-q"});
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &previous), 0);
    EXPECT_EQ(run.exitCode, 4) << run.err;
    EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
    EXPECT_TRUE(scratch.List().empty());
}

}  // namespace
}  // namespace tools_test
