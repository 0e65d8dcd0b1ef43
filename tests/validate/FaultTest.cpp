// Each fault of the test module is caught by the check that is there for it,
// a well-behaved module passes every check, and a failure replays.
#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>

#include "FaultyModule.h"
#include "host/Plugin.h"
#include "validate/Isolation.h"
#include "validate/Probe.h"
#include "validate/Validator.h"

namespace validate_test {
namespace {

using validate::CheckStatus;

// The faults numbered from LevelReadAtOpen on belong to the generation-1 module.
bool FirstGeneration(Fault fault) {
    // Relies on enum order: every enumerator at or after LevelReadAtOpen selects the generation-1
    // entries in Validate.
    return static_cast<std::int32_t>(fault) >= static_cast<std::int32_t>(Fault::LevelReadAtOpen);
}

// Runs the validator once against the faulty module. The fault is stored before the plugin is
// built because each module instance copies it at construction and the properties entry reads it
// when called; it is cleared afterwards so the next test meets a well-behaved module. An empty
// check runs every check, a named one only that check, which is why single-check callers expect
// exactly one result.
validate::Report Validate(Fault fault, const std::string& check, std::int32_t strictness = 2,
                          std::uint64_t seed = 11, bool isolate = false,
                          bool firstGeneration = false) {
    SetFault(fault);
    const host::Plugin plugin(
        firstGeneration || FirstGeneration(fault) ? FaultyEntries1() : FaultyEntries(), "faulty");
    validate::ValidatorOptions options;
    options.strictness = strictness;
    options.seed = seed;
    options.isolate = isolate;
    // Caps each check at three seconds.
    options.timeoutSeconds = 3;
    if (!check.empty()) options.only = {check};
    validate::Report report = validate::Validator(options).Run(plugin, "faulty");
    SetFault(Fault::None);
    return report;
}

// Renders the whole report as text so a failing expectation prints it in full.
std::string Describe(const validate::Report& report) {
    std::ostringstream text;
    report.Print(text);
    return text.str();
}

// Checks this program cannot run: the real-time one without the probe, the
// floating-point one where the thread cannot keep the settings (valgrind).
bool Unchecked(const validate::CheckResult& result) {
    // These two checks need the real-time probe and are expected to be skipped, not passed,
    // without it. The floating-point check counts as unchecked only when it actually reported
    // Skipped, so a pass or failure there is still judged.
    const bool probed = result.name == "realtime-safety" || result.name == "lifecycle-leaks";
    return (probed && !validate::RealtimeProbeInstalled()) ||
           (result.name == "realtime-fp-environment" && result.status == CheckStatus::Skipped);
}

// With no fault and no filter every check must pass, or be skipped where Unchecked says this
// program cannot run it.
TEST(Validator, WellBehavedModulePassesEveryCheck) {
    const validate::Report report = Validate(Fault::None, "");
    ASSERT_TRUE(report.loadError.empty()) << report.loadError;
    // Every registered check runs and gives one result.
    EXPECT_EQ(report.results.size(), validate::Validator::Checks().size());
    for (const validate::CheckResult& result : report.results) {
        EXPECT_EQ(result.status, Unchecked(result) ? CheckStatus::Skipped : CheckStatus::Passed)
            << result.name << ": " << result.message;
    }
    EXPECT_TRUE(report.Passed());
    // Minimum amounts of work, so a run that passed by doing almost nothing still fails.
    EXPECT_GT(report.figures.blocks, 1000u);
    EXPECT_GT(report.figures.events, 100u);
}

// One row of kFaults: the test's name, the fault to set, the single check that must catch it, and
// the status that check must report.
struct FaultCase {
    const char* name;
    Fault fault;
    const char* check;
    CheckStatus expected;
};

class FaultCaught : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultCaught, ByItsCheck) {
    const FaultCase& c = GetParam();
    const validate::Report report = Validate(c.fault, c.check);
    ASSERT_TRUE(report.loadError.empty()) << report.loadError;
    ASSERT_EQ(report.results.size(), 1u);
    const validate::CheckResult& result = report.results.front();
    // A check this program cannot run must say so, Skipped with a reason, and nothing further is
    // judged.
    if (Unchecked(result)) {
        EXPECT_EQ(result.status, CheckStatus::Skipped) << result.message;
        EXPECT_FALSE(result.message.empty());
        return;
    }
    EXPECT_EQ(result.status, c.expected) << Describe(report);
    EXPECT_GT(result.step, 0) << "a failure names the step that replays it";
    // Warnings leave the report passing; only Failed makes Passed() false.
    EXPECT_EQ(report.Passed(), c.expected != CheckStatus::Failed);
}

// Four rows expect a Warning rather than a failure: ChangesFpControl, Latch, CostlyGain and
// NeverSleeps.
const FaultCase kFaults[] = {
    {"WriteOutside", Fault::WriteOutside, "processing-block-sizes", CheckStatus::Failed},
    {"IgnoreOffset", Fault::IgnoreOffset, "processing-random-blocks", CheckStatus::Failed},
    {"WriteInput", Fault::WriteInput, "processing-block-sizes", CheckStatus::Failed},
    {"LeaveUnwritten", Fault::LeaveUnwritten, "processing-block-sizes", CheckStatus::Failed},
    {"Allocate", Fault::Allocate, "realtime-safety", CheckStatus::Failed},
    {"AllocateInEvent", Fault::AllocateInEvent, "realtime-safety", CheckStatus::Failed},
    {"Lock", Fault::Lock, "realtime-safety", CheckStatus::Failed},
    {"Sleep", Fault::Sleep, "realtime-safety", CheckStatus::Failed},
    {"ChangesFpControl", Fault::ChangesFpControl, "realtime-fp-environment", CheckStatus::Warning},
    {"NaNOutput", Fault::NaNOutput, "output-finite", CheckStatus::Failed},
    {"SubnormalOutput", Fault::SubnormalOutput, "output-finite", CheckStatus::Failed},
    {"Latch", Fault::Latch, "output-nonfinite-recovery", CheckStatus::Warning},
    {"SplitDependent", Fault::SplitDependent, "output-whole-equals-halves", CheckStatus::Failed},
    {"NotInPlace", Fault::NotInPlace, "output-in-place", CheckStatus::Failed},
    {"NoisyWhileSleeping", Fault::NoisyWhileSleeping, "sleep-output-constant", CheckStatus::Failed},
    {"StateWhileSleeping", Fault::StateWhileSleeping, "sleep-honoured", CheckStatus::Failed},
    {"SharedState", Fault::SharedState, "lifecycle-many-instances", CheckStatus::Failed},
    {"BadStatus", Fault::BadStatus, "processing-events", CheckStatus::Failed},
    {"StatusOutsideBlock", Fault::StatusOutsideBlock, "processing-random-blocks",
     CheckStatus::Failed},
    {"AcceptBadIndex", Fault::AcceptBadIndex, "description-refusals", CheckStatus::Failed},
    {"WriteOnRefusal", Fault::WriteOnRefusal, "description-refusals", CheckStatus::Failed},
    {"BadText", Fault::BadText, "description-texts", CheckStatus::Failed},
    {"BadDirection", Fault::BadDirection, "description-pins", CheckStatus::Failed},
    {"Leak", Fault::Leak, "lifecycle-leaks", CheckStatus::Failed},
    {"NoStatus", Fault::NoStatus, "output-status", CheckStatus::Failed},
    {"StaticWhileMoving", Fault::StaticWhileMoving, "output-status", CheckStatus::Failed},
    {"GainReadOnce", Fault::GainReadOnce, "settings-take-effect", CheckStatus::Failed},
    {"CostlyGain", Fault::CostlyGain, "realtime-cpu-cost", CheckStatus::Warning},
    {"NeverSleeps", Fault::NeverSleeps, "sleep-asked", CheckStatus::Warning},
};

// The fourth argument names each instance after its row, e.g. Faults/FaultCaught.ByItsCheck/Leak,
// instead of a numeric index.
INSTANTIATE_TEST_SUITE_P(Faults, FaultCaught, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.name);
                         });

// The faults module developers met that no check caught once are caught at
// the strictness a developer runs (5) and the highest, and the report names
// the pin or the setting.
TEST(Validator, DevelopersFaultsCaughtAtStrictness5And10) {
    struct Case {
        Fault fault;
        const char* check;
        CheckStatus expected;
        const char* named;  // a text the message holds
    };
    // Each row's named text must appear in the message; the generation-1 rows at the end reach the
    // generation-1 entries through FirstGeneration, since Validate is called here without
    // firstGeneration.
    const Case cases[] = {
        {Fault::Leak, "lifecycle-leaks", CheckStatus::Failed, "per instance"},
        {Fault::NoStatus, "output-status", CheckStatus::Failed, "output pin 2 \"Output\""},
        {Fault::GainReadOnce, "settings-take-effect", CheckStatus::Failed, "pin 1 \"Gain\" set to"},
        {Fault::CostlyGain, "realtime-cpu-cost", CheckStatus::Warning, "\"Gain\" at 7.5 V"},
        {Fault::NeverSleeps, "sleep-asked", CheckStatus::Warning, "never asked to sleep"},
        // Generation 2.
        {Fault::ModeReadAtOpen, "settings-take-effect", CheckStatus::Failed,
         "input pin 3 \"Mode\": none of its values (\"Full\" (1))"},
        {Fault::SleepIgnoresGain, "sleep-output-constant", CheckStatus::Failed,
         "and input pin 1 \"Gain\" streaming"},
        {Fault::OverrunComputed, "processing-block-sizes", CheckStatus::Failed,
         "\"Output\": sample"},
        {Fault::DecaysToSubnormal, "output-finite", CheckStatus::Failed, "into silence"},
        {Fault::RoutineBehindHost, "processing-events", CheckStatus::Failed,
         "without SEHOST_PROCESS_CHANGED"},
        {Fault::RateReadAtOpen, "settings-sample-rate", CheckStatus::Failed,
         "still runs at the rate it was opened with"},
        // Generation 1.
        {Fault::LevelReadAtOpen, "settings-take-effect", CheckStatus::Failed,
         "input pin 1 \"Level\": none of its values"},
        {Fault::VariablesOverlap, "description-pin-variables", CheckStatus::Failed,
         "pin 1 \"Level\" (a 32-bit value, 4 bytes) and pin 2 \"Shape\" (a list value, 2 bytes) "
         "overlap: bytes 2 to 3"},
        {Fault::DefaultOutsideRange, "description-pin-variables", CheckStatus::Failed,
         "input pin 1 \"Level\": its default 150 lies outside its range 0 to 100"},
        {Fault::RateReadAtOpen1, "settings-sample-rate", CheckStatus::Failed,
         "still runs at the rate it was opened with"},
    };
    for (const Case& c : cases) {
        for (const std::int32_t strictness : {5, 10}) {
            // Seed 23 for every row and both strictness levels, so a failure here replays with
            // that seed.
            const validate::Report report = Validate(c.fault, c.check, strictness, 23);
            ASSERT_EQ(report.results.size(), 1u);
            const validate::CheckResult& result = report.results.front();
            // Probe-dependent checks are passed over here; FaultCaught already requires their
            // reason message.
            if (Unchecked(result)) continue;
            EXPECT_EQ(result.status, c.expected) << strictness << ": " << Describe(report);
            // npos means the pin or setting text is absent from the message.
            EXPECT_NE(result.message.find(c.named), std::string::npos) << result.message;
        }
    }
}

// Both generations' well-behaved modules pass the checks those faults
// fail, at the strictness a developer runs and the highest.
TEST(Validator, WellBehavedModulesPassTheFaultsChecksAt5And10) {
    const char* const checks[] = {"settings-take-effect",      "settings-sample-rate",
                                  "sleep-output-constant",     "output-finite",
                                  "description-pin-variables", "processing-events"};
    // false checks the generation-2 module and true the generation-1 one, through Validate's
    // firstGeneration flag, since Fault::None alone would pick generation 2.
    for (const bool first : {false, true}) {
        for (const char* check : checks) {
            for (const std::int32_t strictness : {5, 10}) {
                const validate::Report report =
                    Validate(Fault::None, check, strictness, 23, false, first);
                ASSERT_EQ(report.results.size(), 1u);
                EXPECT_EQ(report.results.front().status, CheckStatus::Passed)
                    << (first ? "generation 1, " : "generation 2, ") << strictness << ": "
                    << Describe(report);
            }
        }
    }
}

TEST(Validator, FailureReplaysFromItsSeed) {
    // Two runs with the same fault, check, strictness and seed must fail at the same step with the
    // same message, which is what makes the printed replay line usable.
    const validate::Report first = Validate(Fault::NaNOutput, "output-finite", 3, 99);
    const validate::Report again = Validate(Fault::NaNOutput, "output-finite", 3, 99);
    ASSERT_EQ(first.results.size(), 1u);
    ASSERT_EQ(again.results.size(), 1u);
    EXPECT_EQ(first.results[0].status, CheckStatus::Failed);
    EXPECT_EQ(again.results[0].step, first.results[0].step);
    EXPECT_EQ(again.results[0].message, first.results[0].message);
    const std::string printed = Describe(first);
    // The printed report carries the options that reproduce this run.
    EXPECT_NE(printed.find("--seed 99 --only output-finite"), std::string::npos) << printed;
}

TEST(Validator, UnknownCheckIsRefused) {
    // An unknown check name is a load error rather than an empty run, and the report does not
    // pass.
    const validate::Report report = Validate(Fault::None, "no-such-check");
    EXPECT_FALSE(report.loadError.empty());
    EXPECT_FALSE(report.Passed());
}

// A crash or a hang fails its check in a child process; the run goes on.
// The module here is linked into the program, which only a fork can run in
// a child: Windows starts children afresh, so there the test is not built
// (ChildTest.cpp runs the same faults from the module as a library).
#if !defined(_WIN32)
TEST(Validator, CrashAndHangFailTheirCheckOnly) {
    // Each Validate below passes isolate = true, so the check runs in a child and a crash or hang
    // ends only that child.
    if (!validate::CanIsolate()) GTEST_SKIP() << "no child processes here";
    // Under Fault::Crash the module aborts on a process call once 41 earlier calls have been
    // counted over all instances, so the check fails partway and still names a step.
    const validate::Report crashed = Validate(Fault::Crash, "processing-block-sizes", 2, 5, true);
    ASSERT_EQ(crashed.results.size(), 1u);
    EXPECT_EQ(crashed.results[0].status, CheckStatus::Failed);
    EXPECT_NE(crashed.results[0].message.find("ended the process"), std::string::npos)
        << crashed.results[0].message;
    EXPECT_GT(crashed.results[0].step, 0);

    const validate::Report trusting =
        Validate(Fault::TrustsBuffers, "lifecycle-pin-counts", 2, 5, true);
    ASSERT_EQ(trusting.results.size(), 1u);
    EXPECT_EQ(trusting.results[0].status, CheckStatus::Failed);

    // Under Fault::Hang an instance spins from its fourth process call while g_spin holds, and the
    // result must report that the check did not finish.
    const validate::Report hung = Validate(Fault::Hang, "lifecycle-open-close", 2, 5, true);
    ASSERT_EQ(hung.results.size(), 1u);
    EXPECT_EQ(hung.results[0].status, CheckStatus::Failed);
    EXPECT_NE(hung.results[0].message.find("did not finish"), std::string::npos)
        << hung.results[0].message;
}
#endif

}  // namespace
}  // namespace validate_test
