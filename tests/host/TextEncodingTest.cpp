// Module texts read whole as UTF-8, else as Windows-1252, and always kept as
// well-formed UTF-8.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "host/TextEncoding.h"

namespace {

using host::DecodeText;
using host::TextEncoding;

// kNone marks the cases where no byte made the decoder leave UTF-8.
constexpr std::size_t kNone = std::string::npos;

// offendingByte is the offset of the first byte UTF-8 refused; for Invalid cases it is the offset
// of the byte the code page does not define.
struct DecodeCase {
    const char* what;
    std::string bytes;
    TextEncoding encoding;
    std::string text;
    std::size_t offendingByte;
};

// With PrintTo, gtest shows a failing case by its name instead of dumping its bytes.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.what; }

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, ReadsTheWholeTextInOneEncoding) {
    const DecodeCase& c = GetParam();
    const host::DecodedText decoded = DecodeText(c.bytes);
    EXPECT_EQ(decoded.encoding, c.encoding) << host::EncodingName(decoded.encoding);
    EXPECT_EQ(decoded.text, c.text);
    EXPECT_EQ(decoded.offendingByte, c.offendingByte);
    // Decoding the result a second time must give UTF-8, so whatever the input was, the kept text
    // is well-formed UTF-8.
    EXPECT_EQ(DecodeText(decoded.text).encoding, TextEncoding::Utf8) << "not kept as UTF-8";
}

// A single refused sequence switches the whole text to the code page, e.g. "Caf\xE9" gives offset
// 3; undefined code-page bytes give Invalid with U+FFFD. The lambda at the end names each test
// after `what`, so those names must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts, Decode,
    ::testing::Values(
        DecodeCase{"empty", "", TextEncoding::Utf8, "", kNone},
        DecodeCase{"ascii", "Tavrel 1.1\n", TextEncoding::Utf8, "Tavrel 1.1\n", kNone},
        DecodeCase{"utf8_two_bytes", "\xC2\xA9 2009", TextEncoding::Utf8, "© 2009", kNone},
        DecodeCase{"utf8_three_bytes", "5 \xE2\x82\xAC", TextEncoding::Utf8, "5 €", kNone},
        DecodeCase{"utf8_four_bytes", "\xF0\x9D\x84\x9E", TextEncoding::Utf8, "𝄞", kNone},
        DecodeCase{"utf8_highest", "\xF4\x8F\xBF\xBF", TextEncoding::Utf8, "\xF4\x8F\xBF\xBF",
                   kNone},
        DecodeCase{"cp1252_copyright", "\xA9 Corvick", TextEncoding::Windows1252, "© Corvick", 0},
        DecodeCase{"cp1252_accent", "Caf\xE9", TextEncoding::Windows1252, "Café", 3},
        DecodeCase{"cp1252_euro", "\x80", TextEncoding::Windows1252, "€", 0},
        DecodeCase{"cp1252_last_of_0x9f", "\x9F", TextEncoding::Windows1252, "Ÿ", 0},
        DecodeCase{"cp1252_y_diaeresis", "\xFF", TextEncoding::Windows1252, "ÿ", 0},
        DecodeCase{"cp1252_nbsp", "a\xA0z", TextEncoding::Windows1252, "a\u00A0z", 1},
        DecodeCase{"cp1252_every_defined_0x80_to_0x9f",
                   "\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E"
                   "\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9E\x9F",
                   TextEncoding::Windows1252, "€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ", 0},
        // A text is one encoding or the other: a UTF-8 part is read as the code page too.
        DecodeCase{"cp1252_after_utf8", "\xC2\xA9 \xA9", TextEncoding::Windows1252, "Â© ©", 3},
        DecodeCase{"undefined_0x81", "a\x81z", TextEncoding::Invalid, "a\uFFFDz", 1},
        DecodeCase{"undefined_0x8d", "\x8D", TextEncoding::Invalid, "\uFFFD", 0},
        DecodeCase{"undefined_0x8f", "\x8F", TextEncoding::Invalid, "\uFFFD", 0},
        DecodeCase{"undefined_0x90", "\x90", TextEncoding::Invalid, "\uFFFD", 0},
        DecodeCase{"undefined_0x9d", "\x9D", TextEncoding::Invalid, "\uFFFD", 0},
        // The offset is the undefined byte's, not that of the first byte UTF-8 refused.
        DecodeCase{"undefined_after_cp1252", "\xA9 \x9D", TextEncoding::Invalid, "© \uFFFD", 2},
        DecodeCase{"overlong_two_bytes", "\xC0\xAF", TextEncoding::Windows1252, "À¯", 0},
        DecodeCase{"overlong_c1", "\xC1\xBF", TextEncoding::Windows1252, "Á¿", 0},
        DecodeCase{"overlong_three_bytes", "\xE0\x80\xAF", TextEncoding::Windows1252, "à€¯", 0},
        DecodeCase{"overlong_four_bytes", "x\xF0\x80\x80\xAF", TextEncoding::Windows1252, "xð€€¯",
                   1},
        DecodeCase{"surrogate", "\xED\xA0\x80", TextEncoding::Windows1252, "í\u00A0€", 0},
        DecodeCase{"past_u10ffff", "\xF4\x90\x80\x80", TextEncoding::Invalid, "ô\uFFFD€€", 1},
        DecodeCase{"lead_f5", "\xF5\xA0\xA0\xA0", TextEncoding::Windows1252, "õ\u00A0\u00A0\u00A0",
                   0},
        DecodeCase{"truncated_two_bytes", "ab\xC3", TextEncoding::Windows1252, "abÃ", 2},
        DecodeCase{"truncated_three_bytes", "\xE2\x82", TextEncoding::Windows1252, "â‚", 0},
        DecodeCase{"truncated_four_bytes", "\xF0\x9F\x8E", TextEncoding::Windows1252, "ðŸŽ", 0},
        DecodeCase{"interrupted_sequence", "\xE2\x82x", TextEncoding::Windows1252, "â‚x", 0},
        DecodeCase{"lone_continuation", "\xBF?", TextEncoding::Windows1252, "¿?", 0}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.what); });

// The upper half of the code page is the first 256 code points.
TEST(DecodeText, ReadsBytesFromA0AsTheirCodePoints) {
    // Every byte from 0xA0 to 0xFF is decoded on its own.
    for (unsigned byte = 0xA0; byte <= 0xFF; ++byte) {
        // Builds the two-byte UTF-8 form of the byte's own code point; for 0xE9 that is 0xC0|3 =
        // 0xC3 and 0x80|0x29 = 0xA9. Because byte >> 6 is 2 or 3 in this range, the lead byte is
        // always 0xC2 or 0xC3.
        const std::string expected = {static_cast<char>(0xC0 | (byte >> 6)),
                                      static_cast<char>(0x80 | (byte & 0x3F))};
        const host::DecodedText decoded = DecodeText(std::string(1, static_cast<char>(byte)));
        EXPECT_EQ(decoded.text, expected) << "byte " << byte;
        EXPECT_EQ(decoded.encoding, TextEncoding::Windows1252) << "byte " << byte;
    }
}

// ModuleText takes a C string: null reads as empty, and anything else is decoded like DecodeText,
// so a code-page byte followed by ASCII comes back as UTF-8.
TEST(ModuleText, ReadsNullAsEmpty) {
    EXPECT_EQ(host::ModuleText(nullptr), "");
    EXPECT_EQ(host::ModuleText("\xB0"
                               "C"),
              "°C");
}

}  // namespace
