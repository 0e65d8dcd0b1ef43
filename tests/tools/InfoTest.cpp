// modhost info on both built plug-ins: the texts, generation, version and pin
// table a user sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "Modhost.h"
#include "host/Plugin.h"

namespace tools_test {
namespace {

// One plug-in and the lines `modhost info` must print for it; each expected line is compared
// whole, so the padding between columns is part of what is checked.
struct InfoCase {
    const char* plugin;
    std::vector<std::string> lines;  // each must appear as a whole line
};

// gtest prints a parameter with this in test output and failure messages, so only the plug-in's
// name is shown, not the whole list of lines.
void PrintTo(const InfoCase& c, std::ostream* out) { *out << c.plugin; }

class Info : public ::testing::TestWithParam<InfoCase> {};

// Splits at each '\n' without adding an empty last line: "a\nb\n" gives {"a", "b"}, "a\n\nb" gives
// {"a", "", "b"}, and empty text gives no lines at all.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        // On the last line without a newline, `end` is npos, so the substr above took the rest of
        // the text and the loop stops here.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Each expected line may appear anywhere in the output, in any order, and other lines may surround
// it; standard error must stay empty even though the run succeeds.
TEST_P(Info, ShowsTextsAndPins) {
    const RunResult run = Modhost({"info", PluginFile(GetParam().plugin)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = Lines(run.out);
    for (const std::string& expected : GetParam().lines) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end())
            << "missing line: [" << expected << "]\nin:\n"
            << run.out;
    }
}

// Tavrel is a generation-1 plug-in whose table shows defaults, ranges and choices. Sarnic is
// generation 2, and its pin lines end after the type, so no default is printed for it. Each test
// is named after its plug-in.
INSTANTIATE_TEST_SUITE_P(
    BothPlugins, Info,
    ::testing::Values(
        InfoCase{
            "Tavrel",
            {"Name:       Tavrel", "Id:         corvick Tavrel", "About:      TavrelV1.1.1",
             "Generation: 1", "Version:    1001",
             "  pin name            dir   type  default flags choices / range",
             "  0   \"Input\"         in    audio 0",
             "  1   \"Center Freq\"   in    audio 1000          range: 0 to 20000",
             "  2   \"Bandwidth\"     in    audio 3             range: 0 to 20",
             "  3   \"Filter Type\"   in    list  0             choices: LP (0), HP (1), BP (2), "
             "Notch (3), Custom (4)",
             "  8   \"b2\"            in    audio 0", "  9   \"  Output\"      out   audio 0",
             "  10  \"Input Mode\"    param list  0             choices: Hz/Octave (0), SE 0 - "
             "10 volts (1)",
             "  11  \"Filter Stages\" param list  2             choices: 2, 3, 4, 5, 6, 7, 8"}},
        InfoCase{"Sarnic",
                 {"Name:       Sarnic", "Id:         Sarnic 1.1+", "Generation: 2",
                  "  0   \"Input\"     in  audio", "  1   \"Threshold\" in  audio",
                  "  2   \"Output\"    out audio"}}),
    [](const ::testing::TestParamInfo<InfoCase>& info) { return std::string(info.param.plugin); });

// info --json against the description the emulator reads from the plug-in
// itself: every field, each of the JSON type the format promises.
class InfoJson : public ::testing::TestWithParam<const char*> {};

// The JSON that modhost prints is checked against the description this process gets by loading the
// same file with host::Plugin and calling Describe, field by field.
TEST_P(InfoJson, IsTheDescriptionTheHostReads) {
    const RunResult run = Modhost({"info", "--json", PluginFile(GetParam())});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json json = nlohmann::json::parse(run.out);

    host::LoadResult loaded = host::Plugin::Load(PluginFile(GetParam()));
    ASSERT_TRUE(loaded) << loaded.message;
    host::ModuleDescription expected;
    ASSERT_TRUE(loaded.plugin->Describe(&expected));

    EXPECT_EQ(json.at("name"), expected.name);
    EXPECT_EQ(json.at("id"), expected.id);
    EXPECT_EQ(json.at("about"), expected.about);
    EXPECT_EQ(json.at("generation"), static_cast<int>(expected.generation));
    EXPECT_EQ(json.at("version"), expected.version);
    // These maps turn the JSON's direction and type words into the numbers that PinDescription
    // holds: in 0, out 1, param 3, list 0, audio 5. A word missing from a map makes `at` throw,
    // and the test fails.
    const std::map<std::string, int> directions = {{"in", 0}, {"out", 1}, {"param", 3}};
    const std::map<std::string, int> types = {{"list", 0}, {"audio", 5}};
    const nlohmann::json& pins = json.at("pins");
    ASSERT_EQ(pins.size(), expected.pins.size());
    for (std::size_t i = 0; i < pins.size(); ++i) {
        const nlohmann::json& pin = pins[i];
        const host::PinDescription& want = expected.pins[i];
        // Any failure in this loop pass is reported together with the pin's name.
        SCOPED_TRACE(want.name);
        EXPECT_EQ(pin.at("pin"), want.hostIndex);
        EXPECT_EQ(pin.at("index"), want.index);
        EXPECT_EQ(pin.at("name"), want.name);
        EXPECT_EQ(directions.at(pin.at("direction")), want.direction);
        EXPECT_EQ(types.at(pin.at("type")), want.datatype);
        // A null "default" must mean exactly that the description has no default text, and the
        // text must match when there is one; "extra" follows the same rule below.
        EXPECT_EQ(pin.at("default").is_null(), !want.hasDefaultText);
        if (want.hasDefaultText) {
            EXPECT_EQ(pin.at("default"), want.defaultText);
        }
        EXPECT_EQ(pin.at("extra").is_null(), !want.hasExtraText);
        if (want.hasExtraText) {
            EXPECT_EQ(pin.at("extra"), want.extraText);
        }
        EXPECT_EQ(pin.at("flags"), want.flags);
        // A "choices" key belongs only on list pins (datatype 0) that carry extra text.
        EXPECT_EQ(pin.contains("choices"), want.datatype == 0 && want.hasExtraText);
    }
}

INSTANTIATE_TEST_SUITE_P(BothPlugins, InfoJson, ::testing::Values("Tavrel", "Sarnic"));

// Spot checks on Tavrel's parsed extras: pin 1 shows "range: 0 to 20000" as numbers, pin 3's third
// choice is BP with value 2, and pin 11's first choice "2" has value 2 rather than its position 0;
// pin 0 carries no range.
TEST(InfoJson, ListsChoicesAndRanges) {
    const RunResult run = Modhost({"info", "--json", PluginFile("Tavrel")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json pins = nlohmann::json::parse(run.out).at("pins");
    EXPECT_EQ(pins[1].at("range"), (nlohmann::json{{"low", 0.0}, {"high", 20000.0}}));
    EXPECT_EQ(pins[3].at("choices")[2], (nlohmann::json{{"text", "BP"}, {"value", 2}}));
    EXPECT_EQ(pins[11].at("choices")[0], (nlohmann::json{{"text", "2"}, {"value", 2}}));
    EXPECT_FALSE(pins[0].contains("range"));
}

// The profile beside a library: what hosts take from it, none, or a profile
// that does not fit the module, refused with the file and the key named.
struct ProfileCase {
    // Names the test and is all that PrintTo shows.
    const char* name;
    const char* profile;  // written beside a copy of Tavrel; null: none
    int exitCode;
    const char* expected;  // in the output (exit 0) or in the error
};

void PrintTo(const ProfileCase& c, std::ostream* out) { *out << c.name; }

class InfoProfile : public ::testing::TestWithParam<ProfileCase> {};

// Tavrel is copied into a fresh scratch folder, so the profile is found beside the copy and never
// beside the build's own file. On exit 0 the expected text is searched for in standard output,
// otherwise in standard error.
TEST_P(InfoProfile, SaysWhatHostsTakeFromIt) {
    Scratch scratch;
    const std::string copy = scratch.Path("Tavrel.so");
    // copy_file throws if the target already exists; the new Scratch is empty.
    std::filesystem::copy_file(PluginFile("Tavrel"), copy);
    if (GetParam().profile != nullptr) scratch.WriteText("Tavrel.profile", GetParam().profile);
    const RunResult run = Modhost({"info", copy});
    ASSERT_EQ(run.exitCode, GetParam().exitCode) << run.out << run.err;
    const std::string& text = GetParam().exitCode == 0 ? run.out : run.err;
    EXPECT_NE(text.find(GetParam().expected), std::string::npos) << text;
}

// Exit status 3 covers all three refusals: a signal naming a pin Tavrel lacks ("Sidechain") names
// the key, a profile for another module names that module, and text that is not JSON names the
// profile file.
INSTANTIATE_TEST_SUITE_P(
    Tavrel, InfoProfile,
    ::testing::Values(
        ProfileCase{"None", nullptr, 0,
                    "Profile:    none (signals \"Input\": the first audio input; no class, units "
                    "or presets)"},
        ProfileCase{"Signals", R"({"module": "corvick Tavrel", "class": "FilterPlugin",
                                   "signals": ["Input", "a0"]})",
                    0, "(signals \"Input\", \"a0\"; class FilterPlugin; 0 presets)"},
        ProfileCase{"UnknownPin", R"({"module": "corvick Tavrel", "signals": ["Sidechain"]})", 3,
                    "signals"},
        ProfileCase{"OtherModule", R"({"module": "someone Else"})", 3, "someone Else"},
        ProfileCase{"NotJson", "{", 3, "Tavrel.profile"}),
    [](const ::testing::TestParamInfo<ProfileCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tools_test
