// The library's own two exports, in a static library: the frame's are then
// left out, and nothing calls DescribeModule or CreateModule.
#include <cstdint>

#include "gate/ModuleRecord2.h"
#include "Halver.h"

extern "C" {

#if defined(_WIN32)
#define HALVER_EXPORT
#else
#define HALVER_EXPORT __attribute__((visibility("default")))
#endif

HALVER_EXPORT std::int32_t SE_CDECL getModuleProperties(std::int32_t index,
                                                        se_sdk::ModuleInfo* info) noexcept {
    if (info == nullptr) return 0;
    info->version = gate::kGeneration2Version;
    if (index != 0) return 0;
    info->name = "Halver";
    info->id = "sdk-test Halver";
    info->about = kHalverAbout;
    return 1;
}

HALVER_EXPORT gate::ModuleRecord* SE_CDECL makeModule(std::int32_t index, std::int32_t kind,
                                                      gate::HostCallback hostCallback,
                                                      gate::HostWord hostData) noexcept {
    if (index != 0 || kind != 1) return nullptr;
    gate::SEModule_base2* module = MakeHalver(hostCallback, hostData);
    return module != nullptr ? module->getRecord() : nullptr;
}

}  // extern "C"
