/*
 * Reads a time option as a sample number from the trimmed text, which must end in smp, ms or s,
 * and formats a sample count back as seconds for messages. Every refusal names the option and
 * quotes the text.
 */
#include "tools/modhost/SampleTime.h"

#include <cmath>

#include "host/Text.h"
#include "tools/modhost/CommandError.h"
#include "tools/modhost/ParseText.h"

namespace tools {

std::int64_t ParseSampleTime(const std::string& text, double sampleRate,
                             const std::string& option) {
    const std::string trimmed = host::Trim(text);
    const auto refuse = [&](const std::string& why) -> CommandError {
        return InputError(option + " " + Quoted(trimmed) + ": " + why);
    };
    // The suffix must have text before it, so a lone "ms" falls through to the "s" branch, where
    // "m" fails to parse as a number.
    const auto endsWith = [&](const char* unit) {
        const std::string suffix = unit;
        return trimmed.size() > suffix.size() &&
               trimmed.compare(trimmed.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    double seconds = 0.0;
    if (endsWith("smp")) {
        const auto samples = host::ParseInteger(trimmed.substr(0, trimmed.size() - 3));
        if (!samples) throw refuse("not a whole number of samples");
        if (*samples < 0) throw refuse("a time cannot be negative");
        return *samples;
    }
    // Tested before "s", since "250ms" also ends in "s".
    if (endsWith("ms")) {
        const auto number = host::ParseNumber(trimmed.substr(0, trimmed.size() - 2));
        if (!number) throw refuse("not a time in milliseconds");
        seconds = *number / 1000.0;
    } else if (endsWith("s")) {
        const auto number = host::ParseNumber(trimmed.substr(0, trimmed.size() - 1));
        if (!number) throw refuse("not a time in seconds");
        seconds = *number;
    } else {
        throw refuse(
            "give seconds (2.5s), milliseconds (250ms) or whole samples (110250smp); " +
            std::string(host::ParseNumber(trimmed) ? "a bare number is no time" : "no time"));
    }
    if (seconds < 0) throw refuse("a time cannot be negative");
    // Example: 2.5s at 44100 Hz gives 110250, while 0.01ms at 48000 Hz is 0.48 samples and rounds
    // to 0.
    const double samples = std::round(seconds * sampleRate);
    // 9e15 is below 2^53, so the rounded double is an exact whole number that fits an int64.
    if (samples > 9.0e15) throw refuse("too far away");
    return static_cast<std::int64_t>(samples);
}

std::string FormatSeconds(std::int64_t samples, double sampleRate) {
    return FormatNumber(static_cast<double>(samples) / sampleRate) + " s";
}

}  // namespace tools
