// The generation-2 frame under its first names: sources written when the
// frame lived here keep compiling. New code includes se_sdk2/SEModule_base2.h.
#pragma once

#include "gate/ModuleRecord2.h"
#include "se_sdk2/SEModule_base2.h"

namespace gate {

using se_sdk2::PinInfo;
using se_sdk2::SEModule_base2;
using se_sdk2::SEPin;

}  // namespace gate
