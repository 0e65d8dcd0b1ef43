// Module texts as the target writes them: bytes in UTF-8, or, where a 32-bit
// Windows host runs the module, in the Windows-1252 code page. The host reads
// each text whole as one or the other and keeps it as UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

enum class TextEncoding {
    Utf8,         // well-formed UTF-8, kept as it is
    Windows1252,  // not UTF-8, every byte defined in Windows-1252
    Invalid,      // neither: the bytes Windows-1252 leaves undefined read as U+FFFD
};

struct DecodedText {
    std::string text;  // always well-formed UTF-8
    TextEncoding encoding = TextEncoding::Utf8;
    // Windows1252: the first byte that is not UTF-8; Invalid: the first byte
    // Windows-1252 leaves undefined; Utf8: npos.
    std::size_t offendingByte = std::string::npos;
};

DecodedText DecodeText(std::string_view bytes);

// The UTF-8 text of a module's text answer; a null pointer reads as "".
std::string ModuleText(const char* bytes);

// "UTF-8", "Windows-1252", or "neither UTF-8 nor Windows-1252".
const char* EncodingName(TextEncoding encoding);

}  // namespace host
