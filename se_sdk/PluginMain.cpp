// The generation-1 export "main". C++ reserves ::main for programs, so the
// function has another name in the source: an assembler label names it on
// Linux, the module-definition file on Windows.
#include "se_sdk/ModuleRecord.h"
#include "se_sdk/SEModule_base.h"

#if defined(_WIN32)
#define SE_EXPORT_NAME(name)
#else
#define SE_EXPORT_NAME(name) __asm__(name) __attribute__((visibility("default")))
#endif

// [host thread] Creates one instance; null when no memory could be had.
extern "C" se_sdk::ModuleRecord* SE_CDECL PluginMain(se_sdk::HostCallback hostCallback) noexcept
    SE_EXPORT_NAME("main");

extern "C" se_sdk::ModuleRecord* SE_CDECL PluginMain(se_sdk::HostCallback hostCallback) noexcept {
    se_sdk::SEModule_base* module = se_sdk::CreateModule(hostCallback);
    return module != nullptr ? module->getRecord() : nullptr;
}
