// Times on the command line: seconds ("2.5s"), milliseconds ("250ms") or a
// whole number of samples ("110250"), counted from the render's first sample.
#pragma once

#include <cstdint>
#include <string>

namespace tools {

// The sample at `text`; throws an input error naming `option` when the text
// is no time or the time is negative. Seconds round to the nearest sample.
std::int64_t ParseSampleTime(const std::string& text, double sampleRate, const std::string& option);

// "2.5 s" for people.
std::string FormatSeconds(std::int64_t samples, double sampleRate);

}  // namespace tools
