// The entries of the one module a wrapper library is built with: the
// module's own exports, linked in from the same sources as its plug-in.
#pragma once

#include "host/Driver.h"

namespace lv2 {

host::Entries ModuleEntries();

}  // namespace lv2
