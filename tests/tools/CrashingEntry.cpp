// A generation-1 plug-in whose entry point crashes: a host that asks it for
// its module must survive and say so.
#include <csignal>

#include "se_sdk/ModuleRecord.h"

// Exported as "main", the generation-1 entry, by the assembler name.
extern "C" __attribute__((visibility("default")))
se_sdk::ModuleRecord* SE_CDECL CrashingMain(se_sdk::HostCallback) __asm__("main");

se_sdk::ModuleRecord* SE_CDECL CrashingMain(se_sdk::HostCallback) {
    std::raise(SIGSEGV);
    return nullptr;
}
