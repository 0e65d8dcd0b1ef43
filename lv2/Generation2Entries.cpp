// A generation-2 module: its exports getModuleProperties and makeModule.
#include <cstdint>

#include "se_sdk2/ModuleRecord2.h"
#include "lv2/ModuleEntries.h"

extern "C" {
std::int32_t SE_CDECL getModuleProperties(std::int32_t index, se_sdk::ModuleInfo* info) noexcept;
se_sdk2::ModuleRecord* SE_CDECL makeModule(std::int32_t index, std::int32_t kind,
                                        se_sdk2::HostCallback hostCallback,
                                        se_sdk2::HostWord hostData) noexcept;
}

namespace lv2 {

// Fills the entries of a generation-2 module: the generation tag marks that the pair
// getModuleProperties and makeModule are set, in place of the single main of a generation-1
// module; both point at the module's own exports, declared above with their C signatures.
host::Entries ModuleEntries() {
    host::Entries entries;
    entries.generation = host::Generation::Two;
    entries.getModuleProperties = &getModuleProperties;
    entries.makeModule = &makeModule;
    return entries;
}

}  // namespace lv2
