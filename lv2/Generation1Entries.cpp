// A generation-1 module: its export "main", which the frame names by an
// assembler label.
#include "lv2/ModuleEntries.h"
#include "se_sdk/ModuleRecord.h"

extern "C" se_sdk::ModuleRecord* SE_CDECL ModuleMain(se_sdk::HostCallback callback) noexcept
    __asm__("main");

namespace lv2 {

host::Entries ModuleEntries() {
    host::Entries entries;
    entries.generation = host::Generation::One;
    entries.main = &ModuleMain;
    return entries;
}

}  // namespace lv2
