// modhost validate --json: the report's form, checked field by field, and a
// check's replay command, run again, giving the same result.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "Modhost.h"

namespace tools_test {
namespace {

using Json = nlohmann::json;

// The JSON type each field must have.
void ExpectFields(const Json& object,
                  const std::vector<std::pair<const char*, Json::value_t>>& fields) {
    // ASSERT_TRUE ends this helper at the first missing name, so no type check runs on an absent
    // field, while every wrong type among the present ones is reported.
    for (const auto& [name, type] : fields) {
        ASSERT_TRUE(object.contains(name)) << name << " missing in " << object.dump();
        // Whole numbers read back as signed or unsigned; any number is a float's value.
        const Json& value = object.at(name);
        // Every other expected type must match exactly, so an expected string rejects null and an
        // expected object rejects an array; 3 passes an integer or a float expectation, 3.5 only a
        // float one.
        const bool matches = type == Json::value_t::number_float     ? value.is_number()
                             : type == Json::value_t::number_integer ? value.is_number_integer()
                                                                     : value.type() == type;
        EXPECT_TRUE(matches) << name << " in " << object.dump();
    }
}

// Both the report's top-level figures and each check's own figures must carry these counters; only
// the seconds of audio may be fractional.
const std::vector<std::pair<const char*, Json::value_t>> kFigures = {
    {"instances", Json::value_t::number_integer},
    {"blocks", Json::value_t::number_integer},
    {"events", Json::value_t::number_integer},
    {"samples", Json::value_t::number_integer},
    {"audioSeconds", Json::value_t::number_float}};

// Splits a replay command into words at runs of whitespace; an empty or all-blank command gives an
// empty vector.
std::vector<std::string> Words(const std::string& command) {
    std::istringstream in(command);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Two --only options pick two checks, and the report must list them in the order given; each
// check's seed and replay text must echo the run's own strictness and seed.
TEST(ValidateJson, ReportsEveryCheckWithSeedReplayAndFigures) {
    const std::string sarnic = PluginFile("Sarnic");
    const RunResult run =
        Modhost({"validate", sarnic, "--strictness", "1", "--seed", "3", "--only",
                 "description-texts", "--only", "processing-block-sizes", "--json", "-q"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const Json report = Json::parse(run.out);
    ExpectFields(report, {{"plugin", Json::value_t::string},
                          {"description", Json::value_t::object},
                          {"strictness", Json::value_t::number_integer},
                          {"seed", Json::value_t::number_integer},
                          {"error", Json::value_t::null},
                          {"result", Json::value_t::string},
                          {"counts", Json::value_t::object},
                          {"figures", Json::value_t::object},
                          {"checks", Json::value_t::array}});
    EXPECT_EQ(report.at("description").at("name"), "Sarnic");
    EXPECT_EQ(report.at("result"), "passed");
    ExpectFields(report.at("figures"), kFigures);
    EXPECT_GT(report.at("figures").at("audioSeconds").get<double>(), 0.0);

    const Json& checks = report.at("checks");
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[0].at("name"), "description-texts");
    EXPECT_EQ(checks[1].at("name"), "processing-block-sizes");
    for (const Json& check : checks) {
        ExpectFields(check, {{"name", Json::value_t::string},
                             {"status", Json::value_t::string},
                             {"message", Json::value_t::string},
                             {"seed", Json::value_t::number_integer},
                             {"step", Json::value_t::number_integer},
                             {"replay", Json::value_t::string},
                             {"seconds", Json::value_t::number_float},
                             {"figures", Json::value_t::object}});
        ExpectFields(check.at("figures"), kFigures);
        EXPECT_EQ(check.at("seed"), 3u);
        // The replay keeps the run's strictness and seed but narrows --only to this one check, and
        // carries neither --json nor -q.
        EXPECT_EQ(check.at("replay"), "modhost validate " + sarnic +
                                          " --strictness 1 --seed 3 --only " +
                                          check.at("name").get<std::string>());
    }
    EXPECT_GT(checks[1].at("figures").at("samples").get<std::uint64_t>(), 0u);
    const Json& counts = report.at("counts");
    // Each check lands in exactly one of the four counts, so with two checks they sum to 2.
    EXPECT_EQ(counts.at("passed").get<int>() + counts.at("warning").get<int>() +
                  counts.at("skipped").get<int>() + counts.at("failed").get<int>(),
              2);

    // The replay command runs the one check again, with the same outcome.
    std::vector<std::string> replay = Words(checks[1].at("replay"));
    // The first word is the program name, which Modhost supplies itself, as the call above that
    // begins with validate shows; the report options are then added back so the rerun's output can
    // be parsed.
    replay.erase(replay.begin());
    replay.insert(replay.end(), {"--json", "-q"});
    const RunResult again = Modhost(replay);
    ASSERT_EQ(again.exitCode, 0) << again.err;
    const Json rerun = Json::parse(again.out).at("checks");
    ASSERT_EQ(rerun.size(), 1u);
    EXPECT_EQ(rerun[0].at("status"), checks[1].at("status"));
    // Equal sample counts show that the same seed drives the check to the same work when it runs
    // alone.
    EXPECT_EQ(rerun[0].at("figures").at("samples"), checks[1].at("figures").at("samples"));
}

// A plug-in that ends the process while describing itself gives exit status 2, yet still a
// complete JSON report: failed, with a null description and no checks.
TEST(ValidateJson, APlugInThatCannotBeDescribedGivesTheErrorAndNoChecks) {
    const RunResult run = Modhost({"validate", CRASHING_PATH, "--json", "-q"});
    EXPECT_EQ(run.exitCode, 2);
    const Json report = Json::parse(run.out);
    EXPECT_NE(
        report.at("error").get<std::string>().find("while describing itself, ended the process"),
        std::string::npos)
        << report.dump();
    EXPECT_TRUE(report.at("checks").empty());
    EXPECT_EQ(report.at("result"), "failed");
    EXPECT_TRUE(report.at("description").is_null());
}

// The profile beside the library says which audio inputs carry signals; the
// checks take them so, and a profile that does not fit is refused before any.
TEST(ValidateProfile, SignalsFromTheProfile) {
    // The library is copied into a scratch folder so that a profile can be written beside it under
    // the same stem, Tavrel.profile.
    Scratch scratch;
    const std::string copy = scratch.Path("Tavrel.so");
    std::filesystem::copy_file(PluginFile("Tavrel"), copy);
    scratch.WriteText("Tavrel.profile",
                      R"({"module": "corvick Tavrel", "signals": ["Input", "a0"]})");
    const RunResult run = Modhost(
        {"validate", copy, "-q", "--seed", "1", "--strictness", "1", "--only", "description-pins"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // Without --json, the text report is searched for the signal pin names as the profile listed
    // them.
    EXPECT_NE(run.out.find("signals: \"Input\", \"a0\""), std::string::npos) << run.out;

    // Rewriting the profile with a name that matches no pin makes the whole run end with exit
    // status 3, and the error names the file and the offending index.
    scratch.WriteText("Tavrel.profile", R"({"module": "corvick Tavrel", "signals": ["Nope"]})");
    const RunResult refused = Modhost({"validate", copy, "-q", "--seed", "1"});
    EXPECT_EQ(refused.exitCode, 3) << refused.out;
    EXPECT_NE(refused.err.find("Tavrel.profile: signals[0]"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace tools_test
