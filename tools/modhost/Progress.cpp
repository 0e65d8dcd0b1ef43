/*
 * Draws and erases a one-line bar on standard error. The constructor decides once whether drawing
 * is allowed and records the start time. Update redraws in place with a carriage return, subject
 * to the delay and interval below. Finish, which the destructor also runs, blanks the line, but
 * only when something was drawn.
 */
#include "tools/modhost/Progress.h"

#include <algorithm>
#include <cstdio>

#include "tools/modhost/Platform.h"

namespace tools {
namespace {

constexpr auto kDelay = std::chrono::milliseconds(500);
constexpr auto kInterval = std::chrono::milliseconds(100);
constexpr int kWidth = 30;

}  // namespace

// The total is raised to at least 1, so the division in Update never divides by zero.
Progress::Progress(std::string what, std::int64_t total, bool allowed)
    : m_what(std::move(what)),
      m_total(std::max<std::int64_t>(total, 1)),
      m_enabled(allowed && platform::StandardErrorIsTerminal()),
      m_start(Clock::now()),
      m_lastDraw(m_start) {}

Progress::~Progress() { Finish(); }

void Progress::Update(std::int64_t done) {
    if (!m_enabled) return;
    const Clock::time_point now = Clock::now();
    // Nothing is drawn before kDelay has passed; after the first draw, redraws closer together
    // than kInterval are skipped.
    if (now - m_start < kDelay || (m_drawn && now - m_lastDraw < kInterval)) return;
    m_lastDraw = now;
    m_drawn = true;
    const double fraction =
        std::clamp(static_cast<double>(done) / static_cast<double>(m_total), 0.0, 1.0);
    // For example, 50 done of 200 gives a fraction of 0.25, which is 7 '#' of 30 (7.5 truncated)
    // and 25%.
    const int filled = static_cast<int>(fraction * kWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(kWidth, '.');
    std::fprintf(stderr, "\r%s [%s] %3d%%", m_what.c_str(), bar.c_str(),
                 static_cast<int>(fraction * 100.0));
    std::fflush(stderr);
}

void Progress::Finish() {
    if (!m_drawn) return;
    m_drawn = false;
    // The blank width matches a drawn line: the label, " [" (2), the 30-character bar, "] " (2),
    // three digits and '%' (4), which is the label plus 30 plus 8.
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(m_what.size()) + kWidth + 8, "");
    std::fflush(stderr);
}

}  // namespace tools
