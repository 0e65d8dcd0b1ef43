// Small text helpers for the command line: trimming, case-blind comparison,
// splitting, and numbers that must be read whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools {

std::string Trim(const std::string& text);
std::string Lower(const std::string& text);
// Equal after trimming both and ignoring ASCII case.
bool SameName(const std::string& a, const std::string& b);
// Splits at every `separator`; "a,,b" gives "a", "", "b"; "" gives one empty part.
std::vector<std::string> Split(const std::string& text, char separator);
// Splits "NAME=VALUE" at the first '=' into trimmed halves; nothing without '='.
std::optional<std::pair<std::string, std::string>> SplitAssignment(const std::string& text);

// The whole (trimmed) text as a finite number, or nothing.
std::optional<double> ParseNumber(const std::string& text);
// The whole (trimmed) text as a decimal integer, or nothing.
std::optional<std::int64_t> ParseInteger(const std::string& text);

// A number for people: up to `digits` significant digits, no trailing zeros.
std::string FormatNumber(double value, int digits = 6);
// The text in double quotes, as pins are named in messages.
std::string Quoted(const std::string& text);

}  // namespace tools
