// The frame's assertions guard the host contract. A failed one reports
// "Assertion failed: <expression>, file se_sdk/SEModule_base, line <n>" on the
// standard error channel and ends the process abnormally.
#pragma once

namespace se_sdk {

[[noreturn]] void AssertionFailed(const char* expression, int line) noexcept;

inline void FrameAssert(bool holds, const char* expression, int line) noexcept {
    if (!holds) AssertionFailed(expression, line);
}

}  // namespace se_sdk
