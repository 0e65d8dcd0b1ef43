/*
 * Reads module texts as trimmed fields, NAME=VALUE pairs, whole numbers and version numbers.
 * ParseNumber and ParseInteger each trim first, so spaces around a number are accepted but any
 * other leftover character gives nothing. FindVersion scans for the first run of digits joined by
 * dots and clamps each part so it fits 32 bits.
 */
#include "host/Text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace host {

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t\r\n");
    // `last` is never npos here, because a character other than whitespace was found at `first`.
    return text.substr(first, last - first + 1);
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const auto end = text.find(separator, start);
        parts.push_back(
            text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

std::optional<std::pair<std::string, std::string>> SplitAssignment(const std::string& text) {
    const auto equals = text.find('=');
    if (equals == std::string::npos) return std::nullopt;
    return std::make_pair(Trim(text.substr(0, equals)), Trim(text.substr(equals + 1)));
}

std::optional<double> ParseNumber(const std::string& text) {
    const std::string trimmed = Trim(text);
    if (trimmed.empty()) return std::nullopt;
    const char* begin = trimmed.c_str();
    char* end = nullptr;
    // strtod sets errno only on failure, so a stale ERANGE from an earlier call would otherwise
    // reject a good number.
    errno = 0;
    const double value = std::strtod(begin, &end);
    // strtod also reads "inf", "nan" and hexadecimal: only finite numbers are values here.
    if (end != begin + trimmed.size() || errno == ERANGE || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> ParseInteger(const std::string& text) {
    const std::string trimmed = Trim(text);
    if (trimmed.empty()) return std::nullopt;
    // One leading sign is allowed; a sign alone such as "+" is rejected just below.
    std::size_t i = (trimmed[0] == '-' || trimmed[0] == '+') ? 1 : 0;
    if (i == trimmed.size()) return std::nullopt;
    for (std::size_t j = i; j < trimmed.size(); ++j) {
        if (!std::isdigit(static_cast<unsigned char>(trimmed[j]))) return std::nullopt;
    }
    errno = 0;
    // The digit check means strtoll reads the whole text, so only overflow is left to catch:
    // "9223372036854775808" sets ERANGE.
    const long long value = std::strtoll(trimmed.c_str(), nullptr, 10);
    if (errno == ERANGE) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

std::optional<Version> FindVersion(const std::string& text) {
    const auto digit = [&](std::size_t i) {
        return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    };
    for (std::size_t start = 0; start < text.size(); ++start) {
        // A start is taken only at the first digit of a run, so "v12.3" starts at "1", not at "2".
        if (!digit(start) || (start > 0 && digit(start - 1))) continue;
        std::int64_t parts[3] = {0, 0, 0};
        std::size_t count = 0, i = start;
        while (count < 3 && digit(i)) {
            std::int64_t value = 0;
            for (; digit(i); ++i)
                value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), INT32_MAX);
            parts[count++] = value;
            // A dot continues the version only when a digit follows it: "1.2." stops after 2.
            if (i + 1 < text.size() && text[i] == '.' && digit(i + 1)) {
                ++i;
            } else {
                break;
            }
        }
        // A lone number such as "v7" is not a version; with two parts, patch stays 0.
        if (count >= 2) {
            return Version{static_cast<std::int32_t>(parts[0]), static_cast<std::int32_t>(parts[1]),
                           static_cast<std::int32_t>(parts[2])};
        }
        // The scan resumes past this run: the loop's ++start steps over the character that stopped
        // it.
        start = i;
    }
    return std::nullopt;
}

}  // namespace host
