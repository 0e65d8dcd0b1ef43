// Sarnic's two exports: getModuleProperties describes the library's one
// module (index 0) without creating it, makeModule creates an instance.
// The library carries no "SE_MODULE" marker.
#include <cstdint>
#include <new>

#include "gate/GateModule.h"
#include "gate/Identity.h"
#include "gate/ModuleRecord2.h"

#if defined(_WIN32)
#define GATE_EXPORT
#else
#define GATE_EXPORT __attribute__((visibility("default")))
#endif

namespace {

const char kName[] = SARNIC_NAME;
const char kId[] = SARNIC_ID;
const char kAbout[] = SARNIC_ABOUT;

}  // namespace

extern "C" {

// [host thread] Writes `version` whatever the index; fills the texts and
// answers 1 for index 0 only. A null `info` answers 0 and writes nothing.
GATE_EXPORT std::int32_t SE_CDECL getModuleProperties(std::int32_t index,
                                                      se_sdk::ModuleInfo* info) noexcept {
    if (info == nullptr) return 0;
    info->version = gate::kGeneration2Version;
    if (index != 0) return 0;
    info->name = kName;
    info->id = kId;
    info->about = kAbout;
    return 1;
}

// [host thread] Creates module 0 of kind 1 and answers its record; null for
// any other index or kind, or when no memory could be had. Makes no call to
// the host.
GATE_EXPORT gate::ModuleRecord* SE_CDECL makeModule(std::int32_t index, std::int32_t kind,
                                                    gate::HostCallback hostCallback,
                                                    gate::HostWord hostData) noexcept {
    if (index != 0 || kind != 1) return nullptr;
    auto* module = new (std::nothrow) gate::GateModule(hostCallback, hostData);
    return module != nullptr ? module->getRecord() : nullptr;
}

}  // extern "C"

// The exports have exactly the types hosts call them through.
namespace {
[[maybe_unused]] constexpr gate::GetModulePropertiesExport kGetModulePropertiesEntry =
    &getModuleProperties;
[[maybe_unused]] constexpr gate::MakeModuleExport kMakeModuleEntry = &makeModule;
}  // namespace
