// A generation-1 plug-in whose entry point never returns: a host that asks it
// for its module must give up after its time limit and say so.
#include <unistd.h>

#include "se_sdk/ModuleRecord.h"

// Exported as "main", the generation-1 entry, by the assembler name.
extern "C" __attribute__((visibility("default")))
se_sdk::ModuleRecord* SE_CDECL HangingMain(se_sdk::HostCallback) __asm__("main");

se_sdk::ModuleRecord* SE_CDECL HangingMain(se_sdk::HostCallback) {
    for (;;) pause();
}
