// modhost with modules other than ours (tests/modules): every value of every
// value pin reaches the module through --set, in both frame generations, and
// a library of two modules is served whole, each module chosen with --module
// by number, identifier or name.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "Modhost.h"
#include "tests/modules/EveryPin.h"

namespace tools_test {
namespace {

struct SetCase {
    const char* set;     // --set's PIN=VALUE
    std::int32_t pin;    // the value pin it reaches
    float shown;         // what the module then holds
    bool secondOnly;     // a pin of EveryPin2 alone
};

void PrintTo(const SetCase& c, std::ostream* out) { *out << c.set; }

// Every datatype's values: list choices by text, by number, by a word's
// beginning, the negative one; a switch both ways; integers at both ends of
// their ranges.
const SetCase kSetCases[] = {
    {"Choice=Low", every_pin::kChoice, 0.0f, false},
    {"Choice=5", every_pin::kChoice, 5.0f, false},
    {"Choice=high", every_pin::kChoice, 6.0f, false},
    {"Choice=Negative", every_pin::kChoice, -3.0f, false},
    {"Enable=off", every_pin::kEnable, 0.0f, false},
    {"Enable=on", every_pin::kEnable, 1.0f, false},
    {"Count=-100", every_pin::kCount, -100.0f, false},
    {"Count=100", every_pin::kCount, 100.0f, false},
    {"Count=0", every_pin::kCount, 0.0f, false},
    {"Wide=0", every_pin::kWide, 0.0f, true},
    {"Wide=1000000", every_pin::kWide, 1000000.0f, true},
};

// The defaults the module declares, shown when nothing is set.
float DefaultShown(std::int32_t pin) {
    switch (pin) {
        case every_pin::kChoice:
            return 5.0f;  // "Mid"
        case every_pin::kEnable:
            return 1.0f;
        case every_pin::kCount:
            return 7.0f;
        default:
            return 11.0f;  // Wide
    }
}

class SetValue : public ::testing::TestWithParam<SetCase> {};

TEST_P(SetValue, ReachesTheModuleInBothGenerations) {
    const SetCase& c = GetParam();
    for (const char* module : {EVERY_PIN1_PATH, EVERY_PIN2_PATH}) {
        const bool second = std::string(module) == EVERY_PIN2_PATH;
        if (c.secondOnly && !second) continue;
        SCOPED_TRACE(module);
        Scratch scratch;
        const RunResult run = Modhost({"render", "-q", module, "--set", c.set, "--block", "5",
                                       "--duration", "16smp", "-o", scratch.Path("out.wav")});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const SoundData sound = ReadSoundFile(scratch.Path("out.wav"));
        ASSERT_EQ(sound.channel.size(), 2u);
        const std::vector<float>& values = sound.channel[1];  // Out Values
        ASSERT_EQ(values.size(), 16u);
        for (std::size_t n = 0; n < values.size(); ++n) {
            const std::int32_t pin = every_pin::kValuePins[n % every_pin::kSlots];
            const float expected = pin == c.pin                        ? c.shown
                                   : pin == every_pin::kWide && !second ? 0.0f
                                                                        : DefaultShown(pin);
            EXPECT_EQ(values[n], expected) << "sample " << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryValuePin, SetValue, testing::ValuesIn(kSetCases));

// Out of its range an integer is refused, naming the range.
TEST(SetValue, IntegerOutOfRangeIsRefused) {
    Scratch scratch;
    const RunResult run = Modhost({"render", "-q", EVERY_PIN2_PATH, "--set", "Count=101", "-o",
                                   scratch.Path("out.wav")});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find("out of range for pin \"Count\" (-100 to 100)"), std::string::npos)
        << run.err;
}

TEST(SetValue, InfoShowsEachDatatype) {
    const RunResult text = Modhost({"info", EVERY_PIN2_PATH});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    for (const char* shown : {"choices: Low (0), Mid (5), High (6), Negative (-3)", "off or on",
                              "integer, range: -100 to 100", "integer, range: 0 to 1000000"}) {
        EXPECT_NE(text.out.find(shown), std::string::npos) << shown << " in\n" << text.out;
    }
    const RunResult json = Modhost({"info", "--json", EVERY_PIN2_PATH});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const nlohmann::json pins = nlohmann::json::parse(json.out).at("pins");
    EXPECT_EQ(pins[every_pin::kChoice].at("kind"), "list");
    EXPECT_EQ(pins[every_pin::kEnable].at("kind"), "switch");
    EXPECT_EQ(pins[every_pin::kCount].at("kind"), "integer");
    EXPECT_EQ(pins[every_pin::kCount].at("range"), (nlohmann::json{{"low", -100}, {"high", 100}}));
    EXPECT_EQ(pins[every_pin::kSignal].at("kind"), "audio");
    EXPECT_FALSE(pins[every_pin::kOutValues].contains("kind"));
}

// A library of two modules: "Scaler" (In x Factor) and "Offset" (Source +
// Level).
TEST(TwoModules, InfoListsBoth) {
    const RunResult text = Modhost({"info", TWO_MODULES_PATH});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    const auto first = text.out.find("Module 0 of 2:\nName:       Scaler");
    const auto second = text.out.find("Module 1 of 2:\nName:       Offset");
    EXPECT_NE(first, std::string::npos) << text.out;
    EXPECT_NE(second, std::string::npos) << text.out;
    EXPECT_LT(first, second);

    const RunResult json = Modhost({"info", "--json", TWO_MODULES_PATH});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const nlohmann::json modules = nlohmann::json::parse(json.out);
    ASSERT_EQ(modules.size(), 2u);
    EXPECT_EQ(modules[0].at("module"), 0);
    EXPECT_EQ(modules[0].at("id"), "testbench Scaler");
    EXPECT_EQ(modules[1].at("module"), 1);
    EXPECT_EQ(modules[1].at("id"), "testbench Offset");
    EXPECT_EQ(modules[1].at("pins").size(), 4u);
}

// Each way of naming a module chooses the same one, in every command.
TEST(TwoModules, ModuleByNumberIdentifierOrName) {
    for (const char* offset : {"1", "testbench Offset", "offset", " Offset "}) {
        SCOPED_TRACE(offset);
        const RunResult info = Modhost({"info", "--json", TWO_MODULES_PATH, "--module", offset});
        ASSERT_EQ(info.exitCode, 0) << info.err;
        EXPECT_EQ(nlohmann::json::parse(info.out).at("name"), "Offset");

        Scratch scratch;
        const RunResult render =
            Modhost({"render", "-q", TWO_MODULES_PATH, "--module", offset, "--set", "Level=Two",
                     "--duration", "8smp", "-o", scratch.Path("out.wav")});
        ASSERT_EQ(render.exitCode, 0) << render.err;
        const SoundData sound = ReadSoundFile(scratch.Path("out.wav"));
        ASSERT_EQ(sound.channel.size(), 2u);  // Result and Spare
        for (const float sample : sound.channel[0]) EXPECT_EQ(sample, 2.0f);
    }
    Scratch scratch;
    const RunResult scaler =
        Modhost({"render", "-q", TWO_MODULES_PATH, "--module", "Scaler", "--set", "In=1",
                 "--set", "Factor=3", "--duration", "8smp", "-o", scratch.Path("out.wav")});
    ASSERT_EQ(scaler.exitCode, 0) << scaler.err;
    const SoundData sound = ReadSoundFile(scratch.Path("out.wav"));
    ASSERT_EQ(sound.channel.size(), 1u);
    for (const float sample : sound.channel[0]) EXPECT_FLOAT_EQ(sample, 0.3f);

    // Scaler's response is its factor at every frequency; Offset's pins take
    // no Factor.
    const RunResult response =
        Modhost({"response", "-q", TWO_MODULES_PATH, "--module", "0", "--set", "Factor=2",
                 "--points", "4", "--no-plot", "-o", scratch.Path("r")});
    EXPECT_EQ(response.exitCode, 0) << response.err;
    const RunResult wrongPins =
        Modhost({"response", "-q", TWO_MODULES_PATH, "--module", "Offset", "--set", "Factor=2",
                 "--no-plot", "-o", scratch.Path("r2")});
    EXPECT_EQ(wrongPins.exitCode, 3);
    EXPECT_NE(wrongPins.err.find("Factor"), std::string::npos) << wrongPins.err;
}

TEST(TwoModules, NoSuchModuleListsTheModules) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", TWO_MODULES_PATH, "--module", "2"},
          std::vector<std::string>{"render", TWO_MODULES_PATH, "--module", "Mixer", "-o",
                                   "/nonexistent/out.wav"},
          std::vector<std::string>{"validate", TWO_MODULES_PATH, "--module", "-1"}}) {
        SCOPED_TRACE(args[0]);
        const RunResult run = Modhost(args);
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_NE(run.err.find("offers no such module (its modules: 0 Scaler (testbench Scaler), "
                               "1 Offset (testbench Offset))"),
                  std::string::npos)
            << run.err;
    }
}

// validate checks every module of the library, each in a report of its own,
// and one alone with --module.
TEST(TwoModules, ValidateChecksEachModule) {
    const RunResult all = Modhost({"validate", "-q", "--json", "--strictness", "1", "--seed", "3",
                                   TWO_MODULES_PATH});
    ASSERT_EQ(all.exitCode, 0) << all.err << all.out;
    const nlohmann::json reports = nlohmann::json::parse(all.out);
    ASSERT_EQ(reports.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(reports[k].at("module"), k);
        EXPECT_EQ(reports[k].at("result"), "passed");
        EXPECT_EQ(reports[k].at("description").at("name"), k == 0 ? "Scaler" : "Offset");
    }
    const RunResult one = Modhost({"validate", TWO_MODULES_PATH, "-q", "--json", "--strictness",
                                   "1", "--seed", "3", "--module", "Offset", "--only",
                                   "sleep-asked"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    const nlohmann::json report = nlohmann::json::parse(one.out);
    EXPECT_EQ(report.at("module"), 1);
    // The check of the chosen module, with a replay that names it.
    const nlohmann::json& check = report.at("checks").at(0);
    EXPECT_EQ(check.at("status"), "passed");
    EXPECT_NE(check.at("replay").get<std::string>().find("--module 1 "), std::string::npos)
        << check.at("replay");
}

}  // namespace
}  // namespace tools_test
