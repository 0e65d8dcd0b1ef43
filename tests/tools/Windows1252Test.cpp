// A module whose texts are Windows-1252 bytes, as the Windows host reads
// them: modhost shows them as UTF-8, and the validator warns but passes; a
// byte the code page leaves undefined fails the texts check.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "Modhost.h"

namespace tools_test {
namespace {

using Json = nlohmann::json;

// The expected about text in UTF-8: the module's leading byte 0xA9 must come out as the character
// U+00A9.
const std::string kAbout = "\u00A9 2009 a module built for the Windows host";

TEST(Windows1252, InfoShowsTheTextsAsUtf8) {
    const RunResult run = Modhost({"info", WINDOWS1252_PATH});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("About:      " + kAbout + "\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"Phase \u00B0\" in "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("choices: Clair (0), Fonc\u00E9 (1)"), std::string::npos) << run.out;
    // No U+FFFD anywhere shows that no byte was replaced instead of being converted.
    EXPECT_EQ(run.out.find("\uFFFD"), std::string::npos) << run.out;
}

// Every column of the pin table starts at the same character on every row,
// whatever the bytes of the characters before it.
TEST(Windows1252, InfoLinesUpThePinTable) {
    const RunResult run = Modhost({"info", WINDOWS1252_PATH});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Counts the characters, not bytes, before cell on the line that starts with row: bytes of the
    // form 10xxxxxx continue a UTF-8 character and are skipped, so the two bytes of ° count as
    // one.
    const auto column = [&run](const std::string& row, const std::string& cell) {
        const auto start = run.out.find(row);
        EXPECT_NE(start, std::string::npos) << row << " in\n" << run.out;
        const auto line = run.out.substr(start, run.out.find('\n', start) - start);
        std::size_t characters = 0;
        for (std::size_t i = 0; i < line.find(cell); ++i) {
            if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++characters;
        }
        return characters;
    };
    // Pin 1's name is one byte longer than its character count, so equal columns show that the
    // table pads by characters.
    EXPECT_EQ(column("  1   \"Phase \u00B0\"", " in "), column("  0   \"Input\"", " in "));
}

TEST(Windows1252, InfoJsonHoldsTheCharacters) {
    const RunResult run = Modhost({"info", "--json", WINDOWS1252_PATH});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Json json = Json::parse(run.out);
    EXPECT_EQ(json.at("about"), kAbout);
    EXPECT_EQ(json.at("pins").at(1).at("name"), "Phase \u00B0");
    // The raw extra text is converted too, not only the choices parsed from it.
    EXPECT_EQ(json.at("pins").at(2).at("extra"), "Clair=0,Fonc\u00E9=1");
    EXPECT_EQ(json.at("pins").at(2).at("choices").at(1),
              (Json{{"text", "Fonc\u00E9"}, {"value", 1}}));
}

TEST(Windows1252, ValidatePassesWithOneWarningNamingTheEncoding) {
    const RunResult run =
        Modhost({"validate", WINDOWS1252_PATH, "--strictness", "1", "--seed", "3", "--json", "-q"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const Json report = Json::parse(run.out);
    EXPECT_EQ(report.at("result"), "passed");
    EXPECT_EQ(report.at("description").at("about"), kAbout);
    // Exactly one warning and no failure: the conversion warns once, in the description-texts
    // check, and the run as a whole still passes.
    EXPECT_EQ(report.at("counts").at("warning"), 1) << report.at("checks").dump(2);
    EXPECT_EQ(report.at("counts").at("failed"), 0) << report.at("checks").dump(2);
    // Only the description-texts entry is examined; its message names the first non-UTF-8 text
    // with the offset of its first such byte, © at byte 0, then lists the other texts read the
    // same way.
    for (const Json& check : report.at("checks")) {
        if (check.at("name") != "description-texts") continue;
        EXPECT_EQ(check.at("status"), "warning");
        EXPECT_EQ(check.at("message"),
                  "the about text is not UTF-8; read as Windows-1252 (\"\u00A9\" at byte 0); so "
                  "are pin 1's name, pin 2's extra text");
    }
}

TEST(Windows1252, ValidateFailsAByteTheCodePageLeavesUndefined) {
    const RunResult run = Modhost({"validate", UNDEFINED1252_PATH, "--strictness", "1", "--seed",
                                   "3", "--only", "description-texts", "--json", "-q"});
    // With only the texts check run, its failure gives exit status 5. Byte offsets count from
    // zero: "Phase " fills bytes 0 to 5, so the undefined byte is byte 6.
    EXPECT_EQ(run.exitCode, 5) << run.out << run.err;
    const Json check = Json::parse(run.out).at("checks").at(0);
    EXPECT_EQ(check.at("status"), "failed");
    EXPECT_EQ(check.at("message"),
              "pin 1's name is neither UTF-8 nor Windows-1252: byte 6 (0x81) has no character in "
              "Windows-1252");
}

}  // namespace
}  // namespace tools_test
