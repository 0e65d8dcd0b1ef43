// Times on the command line: seconds ("2.5s"), milliseconds ("250ms") or a
// whole number of samples ("110250smp"), counted from the render's first
// sample. A time always carries its unit: a bare number ("1") is refused
// everywhere, since one reader takes it for seconds and another for samples.
#pragma once

#include <cstdint>
#include <string>

namespace tools {

// The sample at `text`; throws an input error naming `option` when the text
// is no time (a bare number included) or the time is negative. Seconds round
// to the nearest sample.
std::int64_t ParseSampleTime(const std::string& text, double sampleRate, const std::string& option);

// "2.5 s" for people.
std::string FormatSeconds(std::int64_t samples, double sampleRate);

}  // namespace tools
