// A library with getModuleProperties but no makeModule: not a plug-in.
#include <cstdint>

#include "se_sdk/ModuleRecord.h"

#if defined(_WIN32)
#define HOST_TEST_EXPORT __declspec(dllexport)
#else
#define HOST_TEST_EXPORT __attribute__((visibility("default")))
#endif

extern "C" HOST_TEST_EXPORT std::int32_t SE_CDECL
getModuleProperties(std::int32_t, se_sdk::ModuleInfo*) noexcept {
    return 0;
}
