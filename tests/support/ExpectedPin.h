// One pin as a test expects a module to describe it, in the codes and texts
// the host receives.
#pragma once

#include <cstdint>

namespace test_support {

struct ExpectedPin {
    const char* name;
    std::int32_t direction;
    std::int32_t datatype;
    const char* defaultText;  // null: none given
    const char* extraText;    // null: none given
};

}  // namespace test_support
