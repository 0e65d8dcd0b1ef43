// Checks run in child processes against the test module built as a library,
// as `modhost validate` runs them: a fault fails the check it is there for,
// a crash fails only its check and is named, a hang is ended. On Windows the
// child is this program started again, so main hands it over first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "FaultyModule.h"
#include "validate/ChildProcess.h"
#include "validate/Isolation.h"
#include "validate/Probe.h"
#include "validate/Validator.h"

namespace validate_test {
namespace {

using validate::CheckStatus;

// The library reads its fault from the environment, which children inherit.
void ChooseFault(Fault fault) {
    const std::string number = std::to_string(static_cast<std::int32_t>(fault));
#if defined(_WIN32)
    static std::string setting;  // _putenv keeps the text it is given
    setting = "SE_VALIDATE_FAULT=" + number;
    _putenv(setting.c_str());
#else
    setenv("SE_VALIDATE_FAULT", number.c_str(), 1);
#endif
}

validate::CheckResult ValidateIsolated(Fault fault, const std::string& check) {
    ChooseFault(fault);
    validate::ValidatorOptions options;
    options.strictness = 2;
    options.seed = 5;
    options.isolate = true;
    options.timeoutSeconds = 5;
    options.only = {check};
    const validate::Report report = validate::Validator(options).Run(FAULTY_PATH);
    ChooseFault(Fault::None);
    EXPECT_TRUE(report.loadError.empty()) << report.loadError;
    if (report.results.size() != 1) return {};
    return report.results.front();
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CHILD_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CHILD_TEST_SANITIZED 1
#endif

// Windows names the exception that ended the child where POSIX names the
// signal; a sanitizer reports the fault itself and ends with a status.
#if defined(CHILD_TEST_SANITIZED)
constexpr char kBadPointerEnding[] = "the module ended the process with ";
constexpr char kRecurseEnding[] = "the module ended the process with ";
#elif defined(_WIN32)
constexpr char kBadPointerEnding[] =
    "the module ended the process with exception 0xC0000005 (access violation)";
constexpr char kRecurseEnding[] =
    "the module ended the process with exception 0xC00000FD (stack overflow)";
#else
constexpr char kBadPointerEnding[] = "the module ended the process with signal 11";
constexpr char kRecurseEnding[] = "the module ended the process with signal 11";
#endif

struct ChildCase {
    const char* name;
    Fault fault;
    const char* check;
    CheckStatus expected;
    const char* said;  // a text the message holds
};

class InChild : public ::testing::TestWithParam<ChildCase> {};

TEST_P(InChild, FailsItsCheckOnly) {
    ASSERT_TRUE(validate::CanIsolate());
    const ChildCase& c = GetParam();
    const validate::CheckResult result = ValidateIsolated(c.fault, c.check);
    EXPECT_EQ(result.name, c.check);
    const bool probed = result.name == "realtime-safety" || result.name == "lifecycle-leaks";
    if (probed && !validate::RealtimeProbeInstalled()) {
        EXPECT_EQ(result.status, CheckStatus::Skipped) << result.message;
        return;
    }
    EXPECT_EQ(result.status, c.expected) << result.message;
    EXPECT_NE(result.message.find(c.said), std::string::npos) << result.message;
    if (c.expected == CheckStatus::Failed) {
        EXPECT_GT(result.step, 0) << "a failure names the step, even from a child that died";
    }
}

const ChildCase kChildCases[] = {
    {"WellBehaved", Fault::None, "processing-block-sizes", CheckStatus::Passed, ""},
    {"WriteOutside", Fault::WriteOutside, "processing-block-sizes", CheckStatus::Failed, "guard"},
    {"Allocate", Fault::Allocate, "realtime-safety", CheckStatus::Failed, "made 1 allocations"},
    {"Lock", Fault::Lock, "realtime-safety", CheckStatus::Failed, "0 releases (0 allowed"},
    {"Sleep", Fault::Sleep, "realtime-safety", CheckStatus::Failed, "0 locks and 1 sleeps"},
    {"Leak", Fault::Leak, "lifecycle-leaks", CheckStatus::Failed, "per instance"},
    {"Abort", Fault::Crash, "processing-block-sizes", CheckStatus::Failed,
     "the module ended the process with "},
    {"BadPointer", Fault::BadPointer, "processing-block-sizes", CheckStatus::Failed,
     kBadPointerEnding},
    {"Recurse", Fault::Recurse, "processing-block-sizes", CheckStatus::Failed, kRecurseEnding},
    {"Hang", Fault::Hang, "lifecycle-open-close", CheckStatus::Failed,
     "the check did not finish within 5 s"},
};

INSTANTIATE_TEST_SUITE_P(Faults, InChild, ::testing::ValuesIn(kChildCases),
                         [](const ::testing::TestParamInfo<ChildCase>& info) {
                             return std::string(info.param.name);
                         });

// A job that answers its request many times over, far more than a pipe
// holds, having marked a step.
std::string Repeat(const std::string& request, validate::ChildProgress* progress) {
    progress->step = 7;
    std::string answer;
    while (answer.size() < (1u << 20)) answer += request;
    return answer;
}

const validate::ChildJobRegistration g_repeatJob("child-test-repeat", &Repeat);

TEST(ChildJob, LongAnswerArrivesWhole) {
    ASSERT_TRUE(validate::CanRunInChild());
    validate::ChildJob job;
    job.name = "child-test-repeat";
    job.request = std::string("a\0b\r\n", 5);
    const validate::ChildOutcome outcome = validate::RunInChild(
        [&job](validate::ChildProgress* progress) { return Repeat(job.request, progress); }, 20,
        &job);
    ASSERT_TRUE(outcome.finished) << outcome.ending;
    EXPECT_EQ(outcome.step, 7);
    EXPECT_EQ(outcome.answer.size(), ((1u << 20) + 4) / 5 * 5);
    EXPECT_EQ(outcome.answer.substr(outcome.answer.size() - 10), job.request + job.request);
}

// What a fresh child is told comes back whole, whatever the texts hold.
TEST(CheckRequest, RoundTrips) {
    validate::CheckRequest request;
    request.pluginPath = "C:\\plug ins\\a\nb.dll";
    request.module = 3;
    request.check = "output-finite";
    request.strictness = 10;
    request.seed = 18446744073709551615ull;
    for (const bool withSignals : {false, true}) {
        if (withSignals) request.signals = std::vector<std::string>{"Left In", "", "7\n8"};
        validate::CheckRequest back;
        ASSERT_TRUE(validate::DecodeRequest(validate::EncodeRequest(request), &back));
        EXPECT_EQ(back.pluginPath, request.pluginPath);
        EXPECT_EQ(back.module, request.module);
        EXPECT_EQ(back.check, request.check);
        EXPECT_EQ(back.strictness, request.strictness);
        EXPECT_EQ(back.seed, request.seed);
        EXPECT_EQ(back.signals, request.signals);
    }
    validate::CheckRequest back;
    const std::string whole = validate::EncodeRequest(request);
    EXPECT_FALSE(validate::DecodeRequest(whole.substr(0, whole.size() - 2), &back));
    EXPECT_FALSE(validate::DecodeRequest("x", &back));
}

}  // namespace
}  // namespace validate_test

int main(int argc, char** argv) {
    validate::RunChildIfAsked(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
