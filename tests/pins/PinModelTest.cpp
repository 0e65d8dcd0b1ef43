// The pin model over the table of description texts, and the roles it gives
// pins of every direction and datatype.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/PinModel.h"
#include "se_sdk/ModuleRecord.h"
#include "se_sdk/PinCodes.h"
#include "tests/pins/PinTextsTable.h"

namespace {

// hostIndex starts equal to index. A null text clears the matching has-flag and leaves the text
// empty, so an absent text and an empty one stay distinct.
host::PinDescription Described(std::int32_t index, const char* name, std::int32_t direction,
                               std::int32_t datatype, const char* defaultText = nullptr,
                               const char* extraText = nullptr) {
    host::PinDescription pin;
    pin.index = index;
    pin.hostIndex = index;
    pin.name = name;
    pin.direction = direction;
    pin.datatype = datatype;
    pin.hasDefaultText = defaultText != nullptr;
    pin.defaultText = defaultText != nullptr ? defaultText : "";
    pin.hasExtraText = extraText != nullptr;
    pin.extraText = extraText != nullptr ? extraText : "";
    return pin;
}

// The table writes "-" for a text that is absent.
const char* Text(const char* field) { return std::string(field) == "-" ? nullptr : field; }

class PinTexts : public testing::TestWithParam<pins_test::PinTextsCase> {};

TEST_P(PinTexts, ReadAsTheTableSays) {
    const pins_test::PinTextsCase& c = GetParam();
    host::ModuleDescription description;
    // Only Choice and Level take the row's texts; Input and Output stay fixed around them.
    description.pins = {
        Described(0, "Input", se_sdk::DIRECTION_IN, se_sdk::DATATYPE_AUDIO, "0"),
        Described(1, "Choice", se_sdk::DIRECTION_IN, se_sdk::DATATYPE_LIST, Text(c.listDefault),
                  Text(c.listExtra)),
        Described(2, "Level", se_sdk::DIRECTION_IN, se_sdk::DATATYPE_AUDIO, Text(c.levelDefault),
                  Text(c.levelExtra)),
        Described(3, "Output", se_sdk::DIRECTION_OUT, se_sdk::DATATYPE_AUDIO, "0"),
    };
    const host::PinModel pins(description);
    const host::Pin& list = pins[1];
    ASSERT_EQ(list.choices.size(), c.choices.size());
    for (std::size_t k = 0; k < c.choices.size(); ++k) {
        EXPECT_EQ(list.choices[k].text, c.choices[k].first) << "choice " << k;
        EXPECT_EQ(list.choices[k].value, c.choices[k].second) << "choice " << k;
    }
    EXPECT_EQ(list.defaultWord, c.listDefaultValue);
    const host::Pin& level = pins[2];
    EXPECT_EQ(level.defaultVolts, c.levelDefaultVolts);
    // Level must have a range exactly when the row gives one.
    ASSERT_EQ(level.range.has_value(), c.levelRange.has_value());
    if (c.levelRange) {
        EXPECT_EQ(level.range->low, c.levelRange->first);
        EXPECT_EQ(level.range->high, c.levelRange->second);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PinTexts, testing::ValuesIn(pins_test::PinTextsCases()),
                         [](const testing::TestParamInfo<pins_test::PinTextsCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(PinRoles, EveryDirectionAndDatatype) {
    host::ModuleDescription description;
    description.generation = host::Generation::Two;
    description.pins = {
        Described(0, "  Ctl  ", se_sdk::DIRECTION_IN, se_sdk::DATATYPE_AUDIO, "2"),
        Described(1, "Signal", se_sdk::DIRECTION_IN, se_sdk::DATATYPE_AUDIO),
        Described(2, "Mode", se_sdk::DIRECTION_PARAMETER, se_sdk::DATATYPE_LIST, "1", "A,B"),
        Described(3, "Out", se_sdk::DIRECTION_OUT, se_sdk::DATATYPE_AUDIO),
        Described(4, "On", se_sdk::DIRECTION_IN, se_sdk::DATATYPE_SWITCH, "on"),
        Described(5, "Count", se_sdk::DIRECTION_PARAMETER, se_sdk::DATATYPE_WORD32, "-7"),
        Described(6, "Listed", se_sdk::DIRECTION_OUT, se_sdk::DATATYPE_LIST, "0", "X"),
        Described(7, "", se_sdk::DIRECTION_IN, se_sdk::DATATYPE_AUDIO),
    };
    // A skipped description takes no host pin; the pins after it move up.
    description.pins.insert(description.pins.begin() + 3,
                            Described(99, "Hidden", se_sdk::DIRECTION_IN, se_sdk::DATATYPE_AUDIO));
    // The skipped description has no host index and carries the skip flag.
    description.pins[3].hostIndex = -1;
    description.pins[3].flags = se_sdk::PIN_FLAG_SKIP;
    // Descriptions after it take host index k-1, so host indices run from 0 to 7 with no gap.
    for (std::size_t k = 4; k < description.pins.size(); ++k) {
        description.pins[k].hostIndex = static_cast<std::int32_t>(k) - 1;
    }

    const host::PinModel pins(description);
    // Nine descriptions, one of them skipped, leave eight host pins, and pins[p] is looked up by
    // host index.
    ASSERT_EQ(pins.count(), 8);
    using R = host::PinRole;
    // The expected roles are as follows. The first audio input is the main input and later audio
    // inputs are controls. The list parameter is a list, and the switch input and the integer
    // parameter are settings. Both outputs, the list one included, are outputs.
    const R roles[] = {R::MainInput, R::Control, R::List,   R::Output,
                       R::Setting,   R::Setting, R::Output, R::Control};
    for (std::int32_t p = 0; p < pins.count(); ++p) EXPECT_EQ(pins[p].role, roles[p]) << p;
    // Names are trimmed of surrounding spaces, and an empty name becomes "Pin " followed by the
    // host index.
    EXPECT_EQ(pins[0].name, "Ctl");
    EXPECT_EQ(pins[7].name, "Pin 7");
    EXPECT_EQ(pins.mainInput(), 0);
    // audioInputs() includes the main input while controls() leaves it out; inputs() leaves out
    // only the two outputs, 3 and 6.
    EXPECT_EQ(pins.audioInputs(), (std::vector<std::int32_t>{0, 1, 7}));
    EXPECT_EQ(pins.controls(), (std::vector<std::int32_t>{1, 7}));
    EXPECT_EQ(pins.lists(), (std::vector<std::int32_t>{2}));
    EXPECT_EQ(pins.audioOutputs(), (std::vector<std::int32_t>{3}));
    EXPECT_EQ(pins.inputs(), (std::vector<std::int32_t>{0, 1, 2, 4, 5, 7}));
    EXPECT_EQ(pins[0].defaultVolts, 2.0);
    EXPECT_EQ(pins[2].defaultWord, 1);
    // The switch's "on" reads as 1, and the integer's "-7" as -7.
    EXPECT_EQ(pins[4].defaultWord, 1);
    EXPECT_EQ(pins[5].defaultWord, -7);

    // A host that counts more pins than are described keeps the rest at rest.
    const host::PinModel more(description.pins, 10);
    EXPECT_EQ(more[9].role, R::None);
    EXPECT_FALSE(more[9].input());
    EXPECT_EQ(more[9].name, "Pin 9");
}

TEST(NearestChoice, FromWithinTheChoicesSpan) {
    // Choices at 2, 5 and 9 give midpoints of 3.5 and 7. So 3.4 and 3.5 pick 2, and 3.6 picks 5,
    // which means a tie goes to the lower value. Likewise 7.0 picks 5 and 7.1 picks 9. Infinities
    // and huge values pick an end, NaN picks the first choice, and an empty list gives 0.
    const std::vector<host::Choice> choices = {{"a", 2}, {"b", 5}, {"c", 9}};
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        std::int32_t chosen;
    } cases[] = {{3.4f, 2},  {3.5f, 2},          {3.6f, 5}, {-inf, 2}, {inf, 9},
                 {1e30f, 9}, {std::nanf(""), 2}, {7.0f, 5}, {7.1f, 9}};
    for (const auto& c : cases)
        EXPECT_EQ(host::NearestChoice(choices, c.value), c.chosen) << c.value;
    EXPECT_EQ(host::NearestChoice({}, 3.0f), 0);
}

// Every datatype has one presentation; an integer's range is read from its
// extra text, and only from whole numbers within 32 bits.
TEST(PinKinds, EveryDatatypeAndTheIntegerRange) {
    // Only integer kinds on inputs get a range, taken from the first two numbers in either order.
    // " 0 , 7 ,1,2" gives 0 to 7, with spaces ignored and later numbers dropped. A number beyond
    // 32 bits, a fraction or a single number gives no range, and an output word has kind None.
    struct Row {
        std::int32_t direction, datatype;
        const char* extraText;
        host::ValueKind kind;
        std::optional<host::WordRange> range;
    } rows[] = {
        {se_sdk::DIRECTION_IN, se_sdk::DATATYPE_AUDIO, "10,0", host::ValueKind::Audio, {}},
        {se_sdk::DIRECTION_IN, se_sdk::DATATYPE_LIST, "A,B", host::ValueKind::List, {}},
        {se_sdk::DIRECTION_PARAMETER, se_sdk::DATATYPE_SWITCH, "0,1", host::ValueKind::Switch, {}},
        {se_sdk::DIRECTION_IN, se_sdk::DATATYPE_WORD32, "100,-100", host::ValueKind::Integer,
         host::WordRange{-100, 100}},
        {se_sdk::DIRECTION_IN, se_sdk::DATATYPE_WORD32B, " 0 , 7 ,1,2", host::ValueKind::Integer,
         host::WordRange{0, 7}},
        {se_sdk::DIRECTION_IN, se_sdk::DATATYPE_WORD32, "-2147483648,2147483647",
         host::ValueKind::Integer, host::WordRange{INT32_MIN, INT32_MAX}},
        {se_sdk::DIRECTION_IN, se_sdk::DATATYPE_WORD32, "0,2147483648", host::ValueKind::Integer,
         {}},
        {se_sdk::DIRECTION_IN, se_sdk::DATATYPE_WORD32, "0,1.5", host::ValueKind::Integer, {}},
        {se_sdk::DIRECTION_IN, se_sdk::DATATYPE_WORD32, "5", host::ValueKind::Integer, {}},
        {se_sdk::DIRECTION_IN, se_sdk::DATATYPE_HOSTHELD, "0,9", host::ValueKind::Integer,
         host::WordRange{0, 9}},
        {se_sdk::DIRECTION_IN, 7, nullptr, host::ValueKind::Integer, {}},
        {se_sdk::DIRECTION_OUT, se_sdk::DATATYPE_WORD32, "0,9", host::ValueKind::None, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.datatype) + " " +
                     (row.extraText != nullptr ? row.extraText : "(none)"));
        // Each row builds a one-pin model with a host count of 1 and a default text of "0".
        const host::PinModel pins({Described(0, "P", row.direction, row.datatype, "0",
                                             row.extraText)},
                                  1);
        EXPECT_EQ(pins[0].kind, row.kind);
        ASSERT_EQ(pins[0].wordRange.has_value(), row.range.has_value());
        if (row.range) {
            EXPECT_EQ(pins[0].wordRange->low, row.range->low);
            EXPECT_EQ(pins[0].wordRange->high, row.range->high);
        }
    }
}

}  // namespace
