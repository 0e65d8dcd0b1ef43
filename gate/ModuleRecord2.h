// The generation-2 records under their first names: sources written when the
// frame lived here keep compiling. New code includes se_sdk2/ModuleRecord2.h.
#pragma once

#include "se_sdk2/ModuleRecord2.h"

namespace gate {

using se_sdk2::DispatcherEntry;
using se_sdk2::EventEntry;
using se_sdk2::GetModulePropertiesExport;
using se_sdk2::HostCallback;
using se_sdk2::HostEvent;
using se_sdk2::HostWord;
using se_sdk2::kGeneration2Version;
using se_sdk2::MakeModuleExport;
using se_sdk2::MemberRoutine;
using se_sdk2::ModuleRecord;
using se_sdk2::ProcessFunction;
using se_sdk2::ProcessInfo;
using se_sdk2::ProcessRoutine;

}  // namespace gate
