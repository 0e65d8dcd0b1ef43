// Reading the texts a module describes itself with: trimming, splitting,
// and numbers that must be read whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace host {

std::string Trim(const std::string& text);
// Splits at every `separator`; "a,,b" gives "a", "", "b"; "" gives one empty part.
std::vector<std::string> Split(const std::string& text, char separator);
// Splits "NAME=VALUE" at the first '=' into trimmed halves; nothing without '='.
std::optional<std::pair<std::string, std::string>> SplitAssignment(const std::string& text);

// The whole (trimmed) text as a finite number, or nothing. Read in the C
// locale's notation only where the program keeps that locale.
std::optional<double> ParseNumber(const std::string& text);
// The whole (trimmed) text as a decimal integer, or nothing.
std::optional<std::int64_t> ParseInteger(const std::string& text);

// The first version number in a text: two or three whole numbers joined by
// dots ("NameV1.1.1"; "Name v1.1" gives 1.1.0), or nothing.
struct Version {
    std::int32_t major = 0, minor = 0, patch = 0;
};
std::optional<Version> FindVersion(const std::string& text);

}  // namespace host
