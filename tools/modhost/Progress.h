// A progress bar on standard error, for work that turns out to be long: it
// appears only when standard error is a terminal and half a second has gone
// by, redraws at most ten times a second, and erases itself when done.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tools {

class Progress {
public:
    Progress(std::string what, std::int64_t total, bool allowed);
    ~Progress();
    void Update(std::int64_t done);
    // Erases the bar if it was drawn.
    void Finish();

private:
    using Clock = std::chrono::steady_clock;
    std::string m_what;
    std::int64_t m_total;
    bool m_enabled;
    bool m_drawn = false;
    Clock::time_point m_start;
    Clock::time_point m_lastDraw;
};

}  // namespace tools
