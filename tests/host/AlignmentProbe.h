// Win32 test instrumentation: entries routed through small shims that OR
// their entry esp % 16 into one word and count themselves, then jump on, so
// the entry runs on the stack exactly as the host left it. An entry called
// from an aligned stack sees 12, one called at 4 mod 16 sees 0.
#pragma once

#include <cstdint>

#include "se_sdk/ModuleRecord.h"

namespace host_test {

// False where no shims exist (every target but win32).
bool EntriesInstrumented();
void ResetEntryAlignment();
std::uint32_t EntryAlignmentBits();
std::uint32_t EntryCount();

// Generation 1: a `main` that goes through a shim to `real`, and a record
// whose dispatcher and process go through shims to the ones it had. One
// plug-in and one record at a time.
se_sdk::MainExport ProbedMain(se_sdk::MainExport real);
void ProbeRecord(se_sdk::ModuleRecord* record);

}  // namespace host_test
