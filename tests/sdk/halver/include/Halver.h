// The Halver module, made by the library's own exports (Exports.cpp).
#pragma once

#include <cstdint>

#include "gate/SEModule_base2.h"

extern const char kHalverAbout[];

// Null when no memory could be had.
gate::SEModule_base2* MakeHalver(gate::HostCallback hostCallback, gate::HostWord hostData);
