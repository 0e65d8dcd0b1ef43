// A generation-2 module: its exports getModuleProperties and makeModule.
#include <cstdint>

#include "gate/ModuleRecord2.h"
#include "lv2/ModuleEntries.h"

extern "C" {
std::int32_t SE_CDECL getModuleProperties(std::int32_t index, se_sdk::ModuleInfo* info) noexcept;
gate::ModuleRecord* SE_CDECL makeModule(std::int32_t index, std::int32_t kind,
                                        gate::HostCallback hostCallback,
                                        gate::HostWord hostData) noexcept;
}

namespace lv2 {

host::Entries ModuleEntries() {
    host::Entries entries;
    entries.generation = host::Generation::Two;
    entries.getModuleProperties = &getModuleProperties;
    entries.makeModule = &makeModule;
    return entries;
}

}  // namespace lv2
