#include "host/TextEncoding.h"

#include <cstdint>

namespace host {
namespace {

// Where the code page defines no character; not itself a character of it.
constexpr char32_t kUndefined = 0xFFFD;

// Windows-1252 at 0x80-0x9F. Every other byte is the code point of the same number.
constexpr char32_t kHighControls[32] = {
    0x20AC,     kUndefined, 0x201A, 0x0192, 0x201E, 0x2026,     0x2020, 0x2021,      // 80-87
    0x02C6,     0x2030,     0x0160, 0x2039, 0x0152, kUndefined, 0x017D, kUndefined,  // 88-8F
    kUndefined, 0x2018,     0x2019, 0x201C, 0x201D, 0x2022,     0x2013, 0x2014,      // 90-97
    0x02DC,     0x2122,     0x0161, 0x203A, 0x0153, kUndefined, 0x017E, 0x0178,      // 98-9F
};

// The code point of `byte` in Windows-1252, or kUndefined.
char32_t Windows1252(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0) return kHighControls[byte - 0x80];
    return byte;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {  // the code page reaches no further than U+FFFD
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The length of the well-formed UTF-8 sequence at `at`, 0 if there is none:
// overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
std::size_t SequenceLength(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[at + k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range of the byte after the lead
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (bytes.size() - at < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return 0;
    }
    return length;
}

}  // namespace

DecodedText DecodeText(std::string_view bytes) {
    DecodedText decoded;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t length = SequenceLength(bytes, at);
        if (length == 0) break;
        at += length;
    }
    if (at == bytes.size()) {
        decoded.text = std::string(bytes);
        return decoded;
    }
    // The whole text in the code page, not only what follows the bad byte.
    decoded.encoding = TextEncoding::Windows1252;
    decoded.offendingByte = at;
    decoded.text.reserve(bytes.size() * 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char32_t c = Windows1252(static_cast<unsigned char>(bytes[i]));
        if (c == kUndefined && decoded.encoding != TextEncoding::Invalid) {
            decoded.encoding = TextEncoding::Invalid;
            decoded.offendingByte = i;
        }
        AppendUtf8(decoded.text, c);
    }
    return decoded;
}

std::string ModuleText(const char* bytes) {
    return bytes != nullptr ? DecodeText(bytes).text : std::string();
}

const char* EncodingName(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Utf8:
            return "UTF-8";
        case TextEncoding::Windows1252:
            return "Windows-1252";
        default:
            return "neither UTF-8 nor Windows-1252";
    }
}

}  // namespace host
