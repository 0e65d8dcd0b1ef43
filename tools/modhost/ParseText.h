// Small text helpers for the command line: trimming, case-blind comparison,
// splitting, and numbers that must be read whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools {

std::string Lower(const std::string& text);
// Equal after trimming both and ignoring ASCII case.
bool SameName(const std::string& a, const std::string& b);

// A number for people: up to `digits` significant digits, no trailing zeros.
std::string FormatNumber(double value, int digits = 6);
// The text in double quotes, as pins are named in messages.
std::string Quoted(const std::string& text);

}  // namespace tools
