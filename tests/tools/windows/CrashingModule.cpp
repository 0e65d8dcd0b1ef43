// A generation-2 plug-in that faults when asked for its module: a host that
// asks must survive and say so, with the status of describing (2).
#include <cstdint>

#include "se_sdk/ModuleRecord.h"

extern "C" {

__declspec(dllexport) std::int32_t SE_CDECL
    getModuleProperties(std::int32_t, se_sdk::ModuleInfo* info) {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return info != nullptr ? 1 : 0;
}

__declspec(dllexport) void* SE_CDECL
    makeModule(std::int32_t, std::int32_t, se_sdk::HostCallback, se_sdk::HostWord) {
    return nullptr;
}
}
