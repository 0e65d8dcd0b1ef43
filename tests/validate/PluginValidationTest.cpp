// Both built plug-ins through the validator at a low strictness, on every
// target: every check passes, except two warnings for the filter, both of
// its design: it keeps non-finite state after non-finite input (its
// histories are never cleared), and a redesign leaves the processing thread
// with the floating-point control words of the last open. The real-time
// check is skipped where this program cannot count (Windows, sanitizers,
// valgrind), the floating-point one where the thread cannot keep the
// settings it tries (valgrind). SE_VALIDATE_STRICTNESS and SE_VALIDATE_SEED
// override the strictness and the seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/PluginPath.h"
#include "validate/Probe.h"
#include "validate/Validator.h"

namespace validate_test {
namespace {

using validate::CheckStatus;

std::int32_t Strictness() {
    const char* text = std::getenv("SE_VALIDATE_STRICTNESS");
    return text != nullptr ? std::atoi(text) : 2;
}

std::uint64_t Seed() {
    const char* text = std::getenv("SE_VALIDATE_SEED");
    return text != nullptr ? std::strtoull(text, nullptr, 10) : 20261212u;
}

validate::Report Validate(const std::string& name) {
    validate::ValidatorOptions options;
    options.strictness = Strictness();
    options.seed = Seed();
    return validate::Validator(options).Run(host::PluginPath(name));
}

// `warned`: the checks that must end in a warning; every other must pass
// (the real-time and leak checks are skipped where this program cannot count).
void ExpectClean(const validate::Report& report, const std::vector<std::string>& warned) {
    std::ostringstream printed;
    report.Print(printed);
    ASSERT_TRUE(report.loadError.empty()) << printed.str();
    EXPECT_EQ(report.results.size(), validate::Validator::Checks().size());
    for (const validate::CheckResult& result : report.results) {
        CheckStatus expected = CheckStatus::Passed;
        if (std::find(warned.begin(), warned.end(), result.name) != warned.end()) {
            expected = CheckStatus::Warning;
        }
        const bool probed = result.name == "realtime-safety" || result.name == "lifecycle-leaks";
        if ((probed && !validate::RealtimeProbeInstalled()) ||
            (result.name == "realtime-fp-environment" && result.status == CheckStatus::Skipped)) {
            expected = CheckStatus::Skipped;
        }
        EXPECT_EQ(result.status, expected) << result.name << ": " << result.message;
    }
    EXPECT_TRUE(report.Passed()) << printed.str();
    EXPECT_GT(report.figures.instances, 100u);
    EXPECT_GT(report.figures.blocks, 10000u);
    EXPECT_GT(report.figures.events, 1000u);
    std::cout << printed.str();
}

TEST(PluginValidation, Tavrel) {
    const validate::Report report = Validate("Tavrel");
    ExpectClean(report, {"output-nonfinite-recovery", "realtime-fp-environment"});
    const validate::CheckResult* latched = report.Find("output-nonfinite-recovery");
    ASSERT_NE(latched, nullptr);
    EXPECT_NE(latched->message.find("NaN"), std::string::npos) << latched->message;
}

TEST(PluginValidation, Sarnic) { ExpectClean(Validate("Sarnic"), {}); }

}  // namespace
}  // namespace validate_test
