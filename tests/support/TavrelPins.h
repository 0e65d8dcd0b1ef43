// Tavrel's twelve pins as the host must see them, by index. Written out here
// on purpose rather than read from the module, so that the tests stay a
// statement of their own about what the module describes.
#pragma once

#include "tests/support/ExpectedPin.h"

namespace test_support {

inline constexpr ExpectedPin kTavrelPins[] = {
    {"Input", 0, 5, "0", nullptr},
    {"Center Freq", 0, 5, "1000", "20000,0,20000,0"},
    {"Bandwidth", 0, 5, "3", "20,0,20,0"},
    {"Filter Type", 0, 0, "0", "LP,HP,BP,Notch,Custom"},
    {"a0", 0, 5, "0", nullptr},
    {"a1", 0, 5, "0", nullptr},
    {"a2", 0, 5, "0", nullptr},
    {"b1", 0, 5, "0", nullptr},
    {"b2", 0, 5, "0", nullptr},
    {"  Output", 1, 5, "0", nullptr},
    {"Input Mode", 3, 0, "0", "Hz/Octave,SE 0 - 10 volts"},
    {"Filter Stages", 3, 0, "2", "2=2,3=3,4=4,5=5,6=6,7=7,8=8"},
};

}  // namespace test_support
