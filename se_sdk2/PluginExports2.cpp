// The generation-2 exports, from the library's DescribeModule and
// CreateModule (se_sdk2/ModuleLibrary2.h): getModuleProperties describes a
// module without creating it, makeModule creates an instance.
#include <cstdint>

#include "se_sdk2/ModuleLibrary2.h"
#include "se_sdk2/ModuleRecord2.h"

#if defined(_WIN32)
#define SE_SDK2_EXPORT
#else
#define SE_SDK2_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// [host thread] Writes `version` whatever the index; fills the texts and
// answers 1 for a module the library has. A null `info` answers 0 and
// writes nothing.
SE_SDK2_EXPORT std::int32_t SE_CDECL getModuleProperties(std::int32_t index,
                                                         se_sdk::ModuleInfo* info) noexcept {
    if (info == nullptr) return 0;
    info->version = se_sdk2::kGeneration2Version;
    if (index < 0) return 0;
    return se_sdk2::DescribeModule(index, info) ? 1 : 0;
}

// [host thread] Creates module `index` of kind 1 and answers its record;
// null for any other index or kind, or when no memory could be had. Makes no
// call to the host.
SE_SDK2_EXPORT se_sdk2::ModuleRecord* SE_CDECL makeModule(std::int32_t index, std::int32_t kind,
                                                          se_sdk2::HostCallback hostCallback,
                                                          se_sdk2::HostWord hostData) noexcept {
    if (index < 0 || kind != 1) return nullptr;
    se_sdk2::SEModule_base2* module = se_sdk2::CreateModule(index, hostCallback, hostData);
    return module != nullptr ? module->getRecord() : nullptr;
}

}  // extern "C"

// The exports have exactly the types hosts call them through.
namespace {
[[maybe_unused]] constexpr se_sdk2::GetModulePropertiesExport kGetModulePropertiesEntry =
    &getModuleProperties;
[[maybe_unused]] constexpr se_sdk2::MakeModuleExport kMakeModuleEntry = &makeModule;
}  // namespace
