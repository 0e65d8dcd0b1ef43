// The module profile read from its JSON text and checked against a module's
// pins: what a good profile says, and every mistake reported with the file
// and the key.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/Profile.h"
#include "se_sdk/ModuleRecord.h"
#include "se_sdk/PinCodes.h"

namespace {

// Builds one pin as a module would report it, with its host index equal to its own index. The
// default text always counts as given, even when it is the empty string. The extra text counts as
// given only when one is passed, so a null leaves hasExtraText false and extraText empty, never a
// null pointer.
host::PinDescription Described(std::int32_t index, const char* name, std::int32_t direction,
                               std::int32_t datatype, const char* defaultText = "",
                               const char* extraText = nullptr) {
    host::PinDescription pin;
    pin.index = index;
    pin.hostIndex = index;
    pin.name = name;
    pin.direction = direction;
    pin.datatype = datatype;
    pin.hasDefaultText = true;
    pin.defaultText = defaultText;
    pin.hasExtraText = extraText != nullptr;
    pin.extraText = extraText != nullptr ? extraText : "";
    return pin;
}

// A module with a pin of each kind a profile names.
host::PinModel Pins() {
    using namespace se_sdk;
    // Each pin here serves some case below. Twin appears twice, at 7 and 8, so a name can match
    // more than one pin. Gain's "0,10" is the range that presets are checked against. Mode's
    // "A,B=5" gives A the value 0 and B the value 5, so held "B" reads as 5 and held 1 is no
    // choice. Count's range is written high to low as "10,-10", yet the errors report it as -10 to
    // 10. Out is the only output.
    const std::vector<host::PinDescription> pins = {
        Described(0, "In", DIRECTION_IN, DATATYPE_AUDIO),
        Described(1, "Side", DIRECTION_IN, DATATYPE_AUDIO),
        Described(2, "Gain", DIRECTION_IN, DATATYPE_AUDIO, "1", "0,10"),
        Described(3, "Mode", DIRECTION_IN, DATATYPE_LIST, "0", "A,B=5"),
        Described(4, "On", DIRECTION_IN, DATATYPE_SWITCH, "0"),
        Described(5, "Count", DIRECTION_IN, DATATYPE_WORD32, "3", "10,-10"),
        Described(6, "Out", DIRECTION_OUT, DATATYPE_AUDIO),
        Described(7, "Twin", DIRECTION_IN, DATATYPE_AUDIO),
        Described(8, "Twin", DIRECTION_IN, DATATYPE_AUDIO),
    };
    // The count passed is the full length of the list, so every pin described here exists in the
    // model.
    return host::PinModel(pins, static_cast<std::int32_t>(pins.size()));
}

// Parses the text as the file "m.profile" and checks each profile against a fresh set of pins,
// stopping at the first ProfileError. It returns that error's message, or an empty string when
// nothing throws. Any other exception leaves the function and fails the test that called it.
std::string ErrorOf(const std::string& text) {
    try {
        for (const host::Profile& profile : host::ParseProfiles(text, "m.profile")) {
            host::CheckProfile(profile, Pins());
        }
    } catch (const host::ProfileError& error) {
        return error.what();
    }
    return "";
}

// One profile that uses every key. The module text is trimmed, so " maker Thing " reads as "maker
// Thing". The scale "log" sets logarithmic, the unit "Hz" maps to Hertz and "none" maps to None. A
// control with no "range" key has no range.
TEST(Profile, ReadsWhatItSays) {
    const std::vector<host::Profile> profiles = host::ParseProfiles(R"({
      "module": " maker Thing ",
      "version": {"name": "Thing", "maker": "maker", "version": "1.2",
                  "description": "a thing", "rights": "(c) maker", "product": "Things"},
      "class": "MixerPlugin",
      "display": "transfer",
      "signals": ["In", "Side"],
      "controls": [{"pin": "Gain", "unit": "Hz", "scale": "log", "range": [20, 2000]},
                   {"pin": "Twin", "unit": "none"}],
      "held": {"Mode": "B", "On": 1},
      "presets": [{"symbol": "low-1", "label": "Low", "values": {"Gain": 40, "Count": -2}}]
    })",
                                                                    "m.profile");
    ASSERT_EQ(profiles.size(), 1u);
    const host::Profile& p = profiles[0];
    EXPECT_EQ(p.file, "m.profile");
    EXPECT_EQ(p.module, "maker Thing");
    ASSERT_TRUE(p.version);
    EXPECT_EQ(p.version->version, "1.2");
    EXPECT_EQ(p.version->rights, "(c) maker");
    EXPECT_EQ(p.version->product, "Things");
    EXPECT_EQ(p.pluginClass, "MixerPlugin");
    EXPECT_EQ(p.display, host::Display::Transfer);
    EXPECT_EQ(p.signals, (std::vector<std::string>{"In", "Side"}));
    ASSERT_EQ(p.controls.size(), 2u);
    EXPECT_EQ(p.controls[0].unit, host::Unit::Hertz);
    EXPECT_TRUE(p.controls[0].logarithmic);
    ASSERT_TRUE(p.controls[0].range);
    EXPECT_EQ(p.controls[0].range->low, 20.0);
    EXPECT_EQ(p.controls[0].range->high, 2000.0);
    EXPECT_EQ(p.controls[1].unit, host::Unit::None);
    EXPECT_FALSE(p.controls[1].logarithmic);
    EXPECT_FALSE(p.controls[1].range);
    const host::PinModel pins = Pins();
    ASSERT_NE(p.HeldOf("Mode"), nullptr);
    // The held text "B" is resolved through Mode's extra text "A,B=5": A is 0 and B is 5, so the
    // word is 5, not B's position 1.
    EXPECT_EQ(host::HeldWord(*p.HeldOf("Mode"), pins[3]), 5);
    // On is a switch, so it is held by a number, and 1 passes through unchanged.
    EXPECT_EQ(host::HeldWord(*p.HeldOf("On"), pins[4]), 1);
    ASSERT_EQ(p.presets.size(), 1u);
    EXPECT_EQ(p.presets[0].symbol, "low-1");
    // Only the number of preset values is checked here; the values themselves are checked against
    // the pins in the kPinErrors cases.
    ASSERT_EQ(p.presets[0].values.size(), 2u);
}

// With only "module" given, version and signals stay empty optionals, the class is the empty
// string and the display is None. A control that gives only its pin gets the unit Volts and a
// linear scale. The check passes because, with no signals key, In is the main input and Side is
// left as a control.
TEST(Profile, SilentKeysGiveTheDefaults) {
    const host::Profile p = host::ParseProfiles(R"({"module": "m"})", "m.profile").front();
    EXPECT_FALSE(p.version);
    EXPECT_EQ(p.pluginClass, "");
    EXPECT_EQ(p.display, host::Display::None);
    EXPECT_FALSE(p.signals);
    const host::Profile c =
        host::ParseProfiles(R"({"module": "m", "controls": [{"pin": "Side"}]})", "m.profile")
            .front();
    EXPECT_EQ(c.controls[0].unit, host::Unit::Volts);
    EXPECT_FALSE(c.controls[0].logarithmic);
    EXPECT_NO_THROW(host::CheckProfile(c, Pins()));
}

// One profile text that must fail, together with the start of the message it must produce.
struct ErrorCase {
    const char* name;
    const char* text;
    // The message is compared as a prefix, so any detail after it (for example the JSON parser's
    // text after "parse error") may vary.
    const char* message;  // the whole message, file and key first
};

class ProfileErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(ProfileErrors, NameTheFileAndTheKey) {
    const std::string error = ErrorOf(GetParam().text);
    // When no error is thrown, the result is the empty string, its prefix cannot equal a non-empty
    // message, and the case fails. The actual message is printed whenever the comparison fails.
    EXPECT_EQ(error.substr(0, std::string(GetParam().message).size()), GetParam().message) << error;
}

// The text alone.
const ErrorCase kTextErrors[] = {
    {"NotJson", R"({"module": "m",)", "m.profile: not JSON: parse error"},
    {"NotAnObject", "3",
     "m.profile: must be a profile (an object) or an array of them, not number"},
    {"EmptyArray", "[]", "m.profile: an array of profiles must hold at least one"},
    {"NoModule", "{}", "m.profile: module: is missing"},
    {"EmptyModule", R"({"module": "  "})", "m.profile: module: must not be empty"},
    {"UnknownKey", R"({"module": "m", "colour": 1})",
     "m.profile: colour: is no key of this object (known: module, version, class, display, "
     "signals, controls, held, presets)"},
    {"KeyTwice", R"({"module": "m", "class": "A", "class": "B"})",
     "m.profile: the key \"class\" is given twice in one object"},
    {"VersionNumber",
     R"({"module": "m", "version": {"name": "n", "maker": "m", "version": "1",
         "description": "d", "rights": "r"}})",
     "m.profile: version.version: \"1\" is not MAJOR.MINOR[.PATCH]"},
    {"VersionText", R"({"module": "m", "version": {"name": "n", "maker": "m", "version": "1.0",
         "description": "d"}})",
     "m.profile: version.rights: is missing"},
    {"ClassType", R"({"module": "m", "class": 4})",
     "m.profile: class: must be a string, not number"},
    {"ClassName", R"({"module": "m", "class": "lv2:FilterPlugin"})",
     "m.profile: class: \"lv2:FilterPlugin\" is no class name"},
    {"DisplayType", R"({"module": "m", "display": true})",
     "m.profile: display: must be a string, not boolean"},
    {"DisplayValue", R"({"module": "m", "display": "curve"})",
     "m.profile: display: \"curve\" is not one of \"response\", \"transfer\""},
    {"SignalsType", R"({"module": "m", "signals": "In"})",
     "m.profile: signals: must be an array of pin names, not string"},
    {"SignalTwice", R"({"module": "m", "signals": ["In", "In"]})",
     "m.profile: signals[1]: names \"In\" twice"},
    {"ControlWithoutPin", R"({"module": "m", "controls": [{"unit": "V"}]})",
     "m.profile: controls[0].pin: is missing"},
    {"ControlKey", R"({"module": "m", "controls": [{"pin": "Side", "step": 1}]})",
     "m.profile: controls[0].step: is no key of this object"},
    {"Unit", R"({"module": "m", "controls": [{"pin": "Side", "unit": "kHz"}]})",
     "m.profile: controls[0].unit: \"kHz\" is not one of \"none\", \"V\", \"Hz\", \"oct\""},
    {"Scale", R"({"module": "m", "controls": [{"pin": "Side", "scale": "exp"}]})",
     "m.profile: controls[0].scale: \"exp\" is not one of \"linear\", \"log\""},
    {"RangeShape", R"({"module": "m", "controls": [{"pin": "Side", "range": [1]}]})",
     "m.profile: controls[0].range: must be [low, high]"},
    {"RangeNumber", R"({"module": "m", "controls": [{"pin": "Side", "range": [1, "2"]}]})",
     "m.profile: controls[0].range[1]: must be a number, not string"},
    {"RangeOrder", R"({"module": "m", "controls": [{"pin": "Side", "range": [2, 2]}]})",
     "m.profile: controls[0].range: its low end must be below its high end"},
    {"LogFromZero",
     R"({"module": "m", "controls": [{"pin": "Side", "scale": "log", "range": [0, 2]}]})",
     "m.profile: controls[0].range: a logarithmic scale needs a range above 0"},
    {"ControlTwice", R"({"module": "m", "controls": [{"pin": "Side"}, {"pin": "Side"}]})",
     "m.profile: controls[1].pin: \"Side\" has a control already"},
    {"HeldType", R"({"module": "m", "held": {"Mode": true}})",
     "m.profile: held[\"Mode\"]: must be a choice's text or a number, not boolean"},
    {"PresetSymbol",
     R"({"module": "m", "presets": [{"symbol": "a b", "label": "A", "values": {}}]})",
     "m.profile: presets[0].symbol: \"a b\" is not made of letters, digits and '-'"},
    {"PresetSymbolTaken",
     R"({"module": "m", "presets": [{"symbol": "a", "label": "A", "values": {}},
                                    {"symbol": "a", "label": "B", "values": {}}]})",
     "m.profile: presets[1].symbol: \"a\" is taken"},
    {"PresetLabel", R"({"module": "m", "presets": [{"symbol": "a", "values": {}}]})",
     "m.profile: presets[0].label: is missing"},
    {"PresetValueType",
     R"({"module": "m", "presets": [{"symbol": "a", "label": "A", "values": {"Gain": "2"}}]})",
     "m.profile: presets[0].values[\"Gain\"]: must be a number, not string"},
    {"ModuleTwice", R"([{"module": "m"}, {"module": "m"}])",
     "m.profile: [1].module: \"m\" has a profile already"},
};
// Each test is named after the case's name field, so names must be unique within a table and valid
// as test names.
INSTANTIATE_TEST_SUITE_P(Text, ProfileErrors, testing::ValuesIn(kTextErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// The text against the module's pins.
const ErrorCase kPinErrors[] = {
    {"NoSuchPin", R"({"module": "m", "signals": ["Input"]})",
     "m.profile: signals[0]: the module has no pin \"Input\""},
    {"TwoPinsOfAName", R"({"module": "m", "controls": [{"pin": "Twin"}]})",
     "m.profile: controls[0].pin: \"Twin\" names more than one pin of the module"},
    {"SignalNotAudio", R"({"module": "m", "signals": ["In", "Mode"]})",
     "m.profile: signals[1]: \"Mode\" is no audio input"},
    {"SignalAnOutput", R"({"module": "m", "signals": ["Out"]})",
     "m.profile: signals[0]: \"Out\" is no audio input"},
    {"ControlOnTheFirstSignal", R"({"module": "m", "controls": [{"pin": "In"}]})",
     "m.profile: controls[0].pin: \"In\" carries a signal"},
    {"ControlOnANamedSignal",
     R"({"module": "m", "signals": ["Side"], "controls": [{"pin": "Side"}]})",
     "m.profile: controls[0].pin: \"Side\" carries a signal"},
    {"ControlOnAList", R"({"module": "m", "controls": [{"pin": "Mode"}]})",
     "m.profile: controls[0].pin: \"Mode\" is no audio input"},
    {"HeldAudio", R"({"module": "m", "held": {"Gain": 1}})",
     "m.profile: held[\"Gain\"]: \"Gain\" is no list, switch or integer input"},
    {"HeldNoChoice", R"({"module": "m", "held": {"Mode": "C"}})",
     "m.profile: held[\"Mode\"]: \"C\" is no choice of pin \"Mode\""},
    {"HeldNoChoiceValue", R"({"module": "m", "held": {"Mode": 1}})",
     "m.profile: held[\"Mode\"]: 1 is no choice of pin \"Mode\""},
    {"HeldSwitchByText", R"({"module": "m", "held": {"On": "on"}})",
     "m.profile: held[\"On\"]: \"On\" is no list: hold it at a number"},
    {"HeldSwitchTwo", R"({"module": "m", "held": {"On": 2}})",
     "m.profile: held[\"On\"]: a switch is 0 or 1, not 2"},
    {"HeldIntegerFraction", R"({"module": "m", "held": {"Count": 1.5}})",
     "m.profile: held[\"Count\"]: a value of pin \"Count\" is a whole number"},
    {"HeldIntegerTooLarge", R"({"module": "m", "held": {"Count": 3e9}})",
     "m.profile: held[\"Count\"]: a value of pin \"Count\" is a whole number"},
    {"HeldIntegerBeyondItsRange", R"({"module": "m", "held": {"Count": 11}})",
     "m.profile: held[\"Count\"]: 11 is outside the range of pin \"Count\", -10 to 10"},
    {"PresetBeyondThePinsRange",
     R"({"module": "m", "presets": [{"symbol": "a", "label": "A", "values": {"Gain": 11}}]})",
     "m.profile: presets[0].values[\"Gain\"]: 11 V is outside the control's range, 0 to 10 V"},
    {"PresetBeyondTheOfferedRange",
     R"({"module": "m", "controls": [{"pin": "Gain", "range": [1, 2]}],
         "presets": [{"symbol": "a", "label": "A", "values": {"Gain": 0.5}}]})",
     "m.profile: presets[0].values[\"Gain\"]: 0.5 V is outside the control's range, 1 to 2 V"},
    {"PresetSetsAHeldPin",
     R"({"module": "m", "held": {"Mode": "A"},
         "presets": [{"symbol": "a", "label": "A", "values": {"Mode": 5}}]})",
     "m.profile: presets[0].values[\"Mode\"]: \"Mode\" is held: a preset cannot set it"},
    {"PresetSetsASignal",
     R"({"module": "m", "presets": [{"symbol": "a", "label": "A", "values": {"In": 0}}]})",
     "m.profile: presets[0].values[\"In\"]: \"In\" carries a signal: a preset cannot set it"},
    {"PresetSetsAnOutput",
     R"({"module": "m", "presets": [{"symbol": "a", "label": "A", "values": {"Out": 0}}]})",
     "m.profile: presets[0].values[\"Out\"]: \"Out\" is no input a preset can set"},
    {"PresetNoChoice",
     R"({"module": "m", "presets": [{"symbol": "a", "label": "A", "values": {"Mode": 1}}]})",
     "m.profile: presets[0].values[\"Mode\"]: 1 is no choice of pin \"Mode\""},
    {"PresetSwitch",
     R"({"module": "m", "presets": [{"symbol": "a", "label": "A", "values": {"On": -1}}]})",
     "m.profile: presets[0].values[\"On\"]: a switch is 0 or 1, not -1"},
};
// Same suite under a second prefix, so these cases run through ErrorOf with the pin check as well.
INSTANTIATE_TEST_SUITE_P(Pins, ProfileErrors, testing::ValuesIn(kPinErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// MatchProfiles returns one entry per library identifier, in the identifiers' order. Identifiers
// are trimmed before matching, and an identifier without a profile gets a null pointer. A profile
// that names no module of the library throws instead, naming its file and its module key.
TEST(Profile, MatchedToTheLibrarysModulesByIdentifier) {
    const std::vector<host::Profile> profiles =
        host::ParseProfiles(R"([{"module": "two"}, {"module": "one"}])", "lib.profile");
    const std::vector<const host::Profile*> matched =
        host::MatchProfiles(profiles, {"one", " two ", "three"});
    ASSERT_EQ(matched.size(), 3u);
    // "one" is the first identifier, and its profile is the second object in the file, so the
    // entry points at profiles[1]. The entries point into profiles, so that vector must outlive
    // matched.
    EXPECT_EQ(matched[0], &profiles[1]);
    EXPECT_EQ(matched[1], &profiles[0]);
    EXPECT_EQ(matched[2], nullptr);
    try {
        host::MatchProfiles(profiles, {"one"});
        ADD_FAILURE() << "a profile of no module was taken";
    } catch (const host::ProfileError& error) {
        EXPECT_STREQ(error.what(), "lib.profile: module: \"two\" is no module of the library");
    }
}

// The signals a profile names become the pins that carry signals; every
// other audio input a control.
TEST(Profile, SignalsGiveThePinsTheirRoles) {
    // With no signals applied, the first audio input (0) is the main input and the other audio
    // inputs (1, 2, 7, 8) are controls.
    host::PinModel pins = Pins();
    EXPECT_EQ(pins.mainInput(), 0);
    EXPECT_EQ(pins.controls(), (std::vector<std::int32_t>{1, 2, 7, 8}));
    // Side becomes the main input. Twin names both 7 and 8, so both carry signals. That leaves 0
    // and 2 as the only controls.
    pins.ApplySignals({"Side", "Twin"});
    EXPECT_EQ(pins.mainInput(), 1);
    EXPECT_EQ(pins.controls(), (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(pins[0].role, host::PinRole::Control);
    EXPECT_EQ(pins[1].role, host::PinRole::MainInput);
    EXPECT_EQ(pins[8].role, host::PinRole::MainInput);
    EXPECT_EQ(pins[3].role, host::PinRole::List);
    // An empty list differs from leaving signals unset: no pin is the main input (-1), and all
    // five audio inputs, 0, 1, 2, 7 and 8, become controls.
    pins.ApplySignals({});
    EXPECT_EQ(pins.mainInput(), -1);
    EXPECT_EQ(pins.controls().size(), 5u);
}

// Each test gets its own folder under the temporary directory, named with the run's random seed
// and the test's name, so neither runs nor tests share files. The "a.b" subfolder serves the case
// where a folder's name has a dot in it.
class ProfileBeside : public testing::Test {
protected:
    void SetUp() override {
        m_folder =
            std::filesystem::temp_directory_path() /
            ("profile-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder / "a.b");
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    void Write(const std::string& name, const std::string& text) {
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before any test reads it.
        std::ofstream(m_folder / name) << text;
    }
    std::string Path(const std::string& name) const { return (m_folder / name).string(); }

    std::filesystem::path m_folder;
};

TEST_F(ProfileBeside, NoneWhereThereIsNoFile) {
    // A library with no profile beside it yields an empty list rather than an error.
    EXPECT_TRUE(host::ProfileBeside(Path("Thing.so")).empty());
}

// The profile's path is the library's path with its extension replaced by ".profile", and the file
// field records that full path.
TEST_F(ProfileBeside, TheLibrarysNameWithoutItsExtension) {
    Write("Thing.profile", R"({"module": "one"})");
    Write("a.b/Other.profile", R"([{"module": "two"}, {"module": "three"}])");
    const std::vector<host::Profile> one = host::ProfileBeside(Path("Thing.so"));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].module, "one");
    EXPECT_EQ(one[0].file, Path("Thing.profile"));
    // A dot in a folder's name is no extension.
    EXPECT_EQ(host::ProfileBeside(Path("a.b/Other")).size(), 2u);
    // Only the last path component's extension is replaced: "a.b/Other" gains ".profile" and
    // "a.b/Other.dll" loses ".dll", so both find the same file with its two profiles.
    EXPECT_EQ(host::ProfileBeside(Path("a.b/Other.dll")).size(), 2u);
}

TEST_F(ProfileBeside, AMalformedOneIsAnError) {
    // "signal" is not the known key "signals", so parsing fails on an unknown key.
    Write("Thing.profile", R"({"module": "one", "signal": []})");
    try {
        host::ProfileBeside(Path("Thing.so"));
        ADD_FAILURE() << "a malformed profile was taken";
    } catch (const host::ProfileError& error) {
        // rfind with position 0 tests for a prefix, so the message must start with the profile's
        // full path followed by the key.
        EXPECT_EQ(std::string(error.what()).rfind(Path("Thing.profile") + ": signal: ", 0), 0u)
            << error.what();
    }
}

}  // namespace
