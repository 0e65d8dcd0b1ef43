#include "se_sdk/FrameAssert.h"

#include <cstdio>
#include <cstdlib>

namespace se_sdk {
namespace {

// Decimal text of a line number; the printf family would bring a whole
// formatting library into a plug-in for one number.
void PutDecimal(int value, std::FILE* out) {
    char digits[12];
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) std::fputc('-', out);
    while (n > 0) std::fputc(digits[--n], out);
}

}  // namespace

void AssertionFailed(const char* expression, int line) noexcept {
    std::fputs("Assertion failed: ", stderr);
    std::fputs(expression, stderr);
    std::fputs(", file se_sdk/SEModule_base, line ", stderr);
    PutDecimal(line, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

}  // namespace se_sdk
