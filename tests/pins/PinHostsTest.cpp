// Every host of the modules reads the table of pin texts as the pin model
// does: modhost's description (info --json), the LV2 bundle's .ttl (its
// scale points, defaults and ranges, as the bundle writer states them), and
// the validator (the list values it sends, and whether its pin check passes).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "host/Plugin.h"
#include "tests/pins/PinTextsTable.h"
#include "validate/Check.h"

namespace {

using pins_test::PinTextsCase;

// status stays -1 when the command could not be started or did not exit normally; text holds its
// standard output.
struct Output {
    int status = -1;
    std::string text;
};

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// `command` through the shell with SE_PIN_TEXTS set for the row.
Output RunWithTexts(const PinTextsCase& c, const std::string& command) {
    // Set in this process so that the shell started by popen inherits it. The value is replaced on
    // each row and stays set after the call.
    setenv("SE_PIN_TEXTS", c.Environment().c_str(), 1);
    Output output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.text.append(buffer, got);
    const int status = pclose(pipe);
    // A child killed by a signal reports -1, a status that no assertion here expects.
    output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

std::vector<std::pair<std::string, std::int32_t>> Expected(const PinTextsCase& c) {
    return c.choices;
}

class PinHosts : public testing::TestWithParam<PinTextsCase> {};

TEST_P(PinHosts, ModhostDescribesTheChoicesAndRange) {
    const PinTextsCase& c = GetParam();
    const Output info =
        RunWithTexts(c, Quoted(MODHOST_PATH) + " info --json " + Quoted(PIN_TEXTS_PATH));
    ASSERT_EQ(info.status, 0) << info.text;
    const nlohmann::json pins = nlohmann::json::parse(info.text).at("pins");
    std::vector<std::pair<std::string, std::int32_t>> choices;
    // pins[1] is the Choice pin. A description without "choices" counts as an empty list, which
    // matches only a row with no choices.
    if (pins[1].contains("choices")) {
        for (const auto& choice : pins[1]["choices"]) {
            choices.emplace_back(choice.at("text").get<std::string>(),
                                 choice.at("value").get<std::int32_t>());
        }
    }
    EXPECT_EQ(choices, Expected(c));
    // The range key must appear exactly when the row expects a range for Level, which is pins[2].
    ASSERT_EQ(pins[2].contains("range"), c.levelRange.has_value());
    if (c.levelRange) {
        EXPECT_EQ(pins[2]["range"]["low"].get<double>(), c.levelRange->first);
        EXPECT_EQ(pins[2]["range"]["high"].get<double>(), c.levelRange->second);
    }
}

// The port of `symbol` in a .ttl the bundle writer wrote.
std::string PortBlock(const std::string& ttl, const std::string& symbol) {
    // Takes the first port with that symbol, then widens the match back to its "    [" opening and
    // on to its "    ]" closing. This depends on the writer's four-space indentation. An absent
    // symbol gives an empty block.
    const auto at = ttl.find("lv2:symbol \"" + symbol + "\"");
    if (at == std::string::npos) return "";
    const auto start = ttl.rfind("    [\n", at);
    const auto end = ttl.find("\n    ]", at);
    return ttl.substr(start, end - start);
}

std::optional<double> Property(const std::string& block, const std::string& name) {
    // Reads the first "name value" pair: "lv2:default 0.5 ;" gives 0.5, and a missing property
    // gives nullopt.
    const auto at = block.find(name + " ");
    if (at == std::string::npos) return std::nullopt;
    const auto start = at + name.size() + 1;
    return std::stod(block.substr(start, block.find_first_of(" ;\n", start) - start));
}

// The scale points of a port, as the bundle writer writes them:
// [ rdfs:label "TEXT" ; rdf:value N ].
std::vector<std::pair<std::string, std::int32_t>> ScalePoints(const std::string& block) {
    std::vector<std::pair<std::string, std::int32_t>> points;
    const std::string label = "[ rdfs:label \"", value = "\" ; rdf:value ";
    // Each point such as [ rdfs:label "One" ; rdf:value 1 ] yields ("One", 1). stoi stops at the
    // first character after the number, and a label without its value part ends the scan.
    for (auto at = block.find(label); at != std::string::npos; at = block.find(label, at + 1)) {
        const auto text = at + label.size();
        const auto end = block.find(value, text);
        if (end == std::string::npos) break;
        points.emplace_back(block.substr(text, end - text),
                            std::stoi(block.substr(end + value.size())));
    }
    return points;
}

TEST_P(PinHosts, TheBundleStatesTheChoicesDefaultsAndRange) {
    const PinTextsCase& c = GetParam();
    // mkdtemp replaces the X characters in place with a fresh folder name.
    char folder[] = "/tmp/pin_hosts_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const Output written =
        RunWithTexts(c, Quoted(LV2_BUNDLE_WRITER_PATH) + " " + Quoted(PIN_TEXTS_PATH) +
                            " PinTexts.so " + folder + " 2>&1");
    // The .ttl is read and the folder removed before the writer's status is asserted, so a failing
    // writer still leaves no folder behind.
    std::ifstream file(std::string(folder) + "/PinTexts.ttl");
    std::stringstream ttl;
    ttl << file.rdbuf();
    EXPECT_EQ(std::system(("rm -rf " + Quoted(folder)).c_str()), 0);
    ASSERT_EQ(written.status, 0) << written.text;

    // The first plug-in in the file is the control form.
    const std::string list = PortBlock(ttl.str(), "choice");
    ASSERT_FALSE(list.empty()) << ttl.str();
    EXPECT_EQ(ScalePoints(list), Expected(c));
    // A row without choices has no list default to compare.
    if (!c.choices.empty()) {
        EXPECT_EQ(Property(list, "lv2:default"), static_cast<double>(c.listDefaultValue));
    }

    // A control without a declared range is offered over a signal's whole
    // range, with its default brought inside.
    const std::string level = PortBlock(ttl.str(), "level");
    ASSERT_FALSE(level.empty());
    // For example, no declared range and a default of 12 volts give a stated default of 10 within
    // -10 to 10.
    const auto [low, high] = c.levelRange.value_or(std::pair{-10.0, 10.0});
    EXPECT_EQ(Property(level, "lv2:default"), std::clamp(c.levelDefaultVolts, low, high));
    EXPECT_EQ(Property(level, "lv2:minimum"), low);
    EXPECT_EQ(Property(level, "lv2:maximum"), high);
}

TEST_P(PinHosts, TheValidatorSendsTheListValuesAndJudgesThePins) {
    const PinTextsCase& c = GetParam();
    // Set directly because the plugin is loaded in this process, not in a child.
    setenv("SE_PIN_TEXTS", c.Environment().c_str(), 1);
    host::LoadResult loaded = host::Plugin::Load(PIN_TEXTS_PATH);
    ASSERT_TRUE(loaded) << loaded.message;
    host::ModuleDescription description;
    ASSERT_TRUE(loaded.plugin->Describe(&description));
    const validate::CheckContext context(*loaded.plugin, description, 1, 1, "description-pins");
    std::vector<std::pair<std::string, std::int32_t>> values;
    for (const host::Choice& choice : context.roles()[1].choices) {
        values.emplace_back(choice.text, choice.value);
    }
    EXPECT_EQ(values, Expected(c));
    EXPECT_EQ(context.roles()[1].defaultWord, c.listDefaultValue);
    EXPECT_EQ(context.roles()[2].defaultVolts, c.levelDefaultVolts);

    const Output check =
        RunWithTexts(c, Quoted(MODHOST_PATH) + " validate " + Quoted(PIN_TEXTS_PATH) +
                            " --only description-pins --quiet 2>&1");
    EXPECT_EQ(check.status, c.describedWell ? 0 : 5) << check.text;
}

// Each instance is named after its row, so row names must be distinct and valid as test names.
INSTANTIATE_TEST_SUITE_P(Table, PinHosts, testing::ValuesIn(pins_test::PinTextsCases()),
                         [](const testing::TestParamInfo<PinTextsCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
