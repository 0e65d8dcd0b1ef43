/*
 * Text helpers for names and messages; SameName builds on Lower and host::Trim so that pins and
 * choices match regardless of surrounding blanks and ASCII case.
 */
#include "tools/modhost/ParseText.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "host/Text.h"

namespace tools {

std::string Lower(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool SameName(const std::string& a, const std::string& b) {
    return Lower(host::Trim(a)) == Lower(host::Trim(b));
}

// Default stream formatting with a precision counts significant digits: 2.50 prints "2.5", and
// 1234567 at 6 digits prints "1.23457e+06".
std::string FormatNumber(double value, int digits) {
    std::ostringstream out;
    out.precision(digits);
    out << value;
    return out.str();
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace tools
