// What the built plug-in tells the host about itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "TavrelPlugin.h"
#include "se_sdk/ModuleRecord.h"
#include "tests/support/TavrelPins.h"

namespace filter_test {
namespace {

// Checks the identity fields and the shape of the about text: exactly three line breaks, a version
// line at the start, no trailing break, and both web and e-mail contact lines present.
TEST(Description, NameIdAndAboutText) {
    host::ModuleDescription d;
    std::string error;
    ASSERT_TRUE(Tavrel().Describe(&d, &error)) << error;
    EXPECT_EQ(d.name, "Tavrel");
    EXPECT_EQ(d.id, "corvick Tavrel");
    EXPECT_EQ(d.version, 1001);
    EXPECT_EQ(std::count(d.about.begin(), d.about.end(), '\n'), 3);
    EXPECT_EQ(d.about.rfind("TavrelV1.1.1\n", 0), 0u);
    EXPECT_NE(d.about.back(), '\n');
    EXPECT_NE(d.about.find("corvick"), std::string::npos);
    EXPECT_NE(d.about.find(".example.com\n"), std::string::npos) << "web address";
    EXPECT_NE(d.about.find("@corvick.example.com"), std::string::npos) << "e-mail address";
}

// Compares each pin description with the shared support table row by row, so a change to either
// shows up here; the static_assert keeps the table's length equal to the count checked.
TEST(Description, TwelvePinsWithTheirTexts) {
    host::ModuleDescription d;
    ASSERT_TRUE(Tavrel().Describe(&d));
    const auto& rows = test_support::kTavrelPins;
    static_assert(std::size(test_support::kTavrelPins) == 12);
    ASSERT_EQ(d.pins.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const host::PinDescription& p = d.pins[i];
        EXPECT_EQ(p.name, rows[i].name);
        EXPECT_EQ(p.direction, rows[i].direction);
        EXPECT_EQ(p.datatype, rows[i].datatype);
        EXPECT_EQ(p.defaultText, rows[i].defaultText);
        // hasExtraText must match whether the table row has an extra text at all; the text itself
        // is compared only when the row gives one.
        EXPECT_EQ(p.hasExtraText, rows[i].extraText != nullptr);
        if (rows[i].extraText != nullptr) {
            EXPECT_EQ(p.extraText, rows[i].extraText);
        }
        EXPECT_EQ(p.flags, 0);
    }
}

// Past the last pin nothing is written: the caller's record stays as it was.
TEST(Description, OnlyIndicesZeroToElevenExist) {
    host::InstanceOptions options;
    std::unique_ptr<host::Instance> instance = Tavrel().CreateInstance(options);
    for (std::int32_t index : {12, -1, 1000, INT32_MIN}) {
        se_sdk::PinInfo info;
        // Filling with a byte pattern and keeping a copy lets memcmp show that a rejected index
        // writes no byte, including the most negative index.
        std::memset(&info, 0x5A, sizeof info);
        se_sdk::PinInfo before = info;
        EXPECT_EQ(instance->Dispatch(se_sdk::SEMOD_GET_PIN_INFO, index, 0, &info), 0) << index;
        EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0) << index;
    }
    // A given extra text is written; for pins without one the caller's value stays.
    se_sdk::PinInfo info;
    std::memset(&info, 0, sizeof info);
    info.extra_text = "caller's";
    // Pin 9 is described but has no extra text, so the caller's pointer must survive the call.
    EXPECT_EQ(instance->Dispatch(se_sdk::SEMOD_GET_PIN_INFO, 9, 0, &info), 1);
    EXPECT_STREQ(info.extra_text, "caller's");
    // Both queries must answer 0 for this plug-in, even with a valid record pointer.
    EXPECT_EQ(instance->Dispatch(se_sdk::SEMOD_QUERY4, 0, 0, &info), 0);
    EXPECT_EQ(instance->Dispatch(se_sdk::SEMOD_QUERY5, 0, 0, &info), 0);
}

// Before the host sends any value: LP, Hz/Octave, 2 stages, as the default
// texts "0", "0" and "2" say.
TEST(Description, ListFieldsStartAtTheirDefaults) {
    host::InstanceOptions options;
    std::unique_ptr<host::Instance> instance = Tavrel().CreateInstance(options);
    auto value = [&](std::int32_t p) {
        std::int32_t v;
        // The pin variable is read through memcpy into an int32, so the check does not depend on
        // the variable's declared pointer type.
        std::memcpy(&v, instance->pins()[static_cast<std::size_t>(p)].variable, sizeof v);
        return v;
    };
    EXPECT_EQ(value(pin::kType), 0);
    EXPECT_EQ(value(pin::kMode), 0);
    EXPECT_EQ(value(pin::kStages), 2);
}

}  // namespace
}  // namespace filter_test
