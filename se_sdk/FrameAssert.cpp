#include "se_sdk/FrameAssert.h"

#include <cstdio>
#include <cstdlib>

namespace se_sdk {

void AssertionFailed(const char* expression, int line) noexcept {
    std::fprintf(stderr, "Assertion failed: %s, file se_sdk/SEModule_base, line %d\n", expression,
                 line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace se_sdk
