/*
 * On 32-bit Windows x86, routes a generation-1 plug-in's main, dispatcher and process through
 * assembly shims. Each shim notes the entry stack alignment and then jumps to the real target held
 * in a global pointer. On every other target, each function passes the entry through unchanged or
 * reports zero or false. ProbedMain and ProbeRecord store the targets, so probing a second record
 * replaces the first's. ResetEntryAlignment clears the accumulated bits and count between checks.
 */
#include "AlignmentProbe.h"

#if defined(_WIN32) && defined(__i386__)
extern "C" {
std::uint32_t host_test_alignment_bits = 0;
std::uint32_t host_test_entry_count = 0;
se_sdk::MainExport host_test_Main1_target = nullptr;
se_sdk::DispatcherEntry host_test_Dispatcher1_target = nullptr;
se_sdk::ProcessEntry host_test_Process1_target = nullptr;
se_sdk::ModuleRecord* SE_CDECL host_test_Main1Shim(se_sdk::HostCallback) noexcept;
se_sdk::HostWord SE_CDECL host_test_Dispatcher1Shim(se_sdk::ModuleRecord*, std::int32_t,
                                                    std::int32_t, se_sdk::HostWord, void*,
                                                    float) noexcept;
void SE_CDECL host_test_Process1Shim(se_sdk::ModuleRecord*, std::int32_t, std::int32_t) noexcept;
}
// clang-format off
#define HOST_TEST_INDIRECT_SHIM(name)           \
    ".globl _" #name "Shim\n"                   \
    "_" #name "Shim:\n"                         \
    "    movl %esp, %eax\n"                     \
    "    andl $15, %eax\n"                      \
    "    orl %eax, _host_test_alignment_bits\n" \
    "    incl _host_test_entry_count\n"         \
    "    jmp *_" #name "_target\n"
// Each shim jumps rather than calls, so no return address is added and the target sees the stack
// exactly as its caller left it. eax is scratch under cdecl, so the shims may overwrite it.
__asm__(".text\n"
        HOST_TEST_INDIRECT_SHIM(host_test_Main1)
        HOST_TEST_INDIRECT_SHIM(host_test_Dispatcher1)
        HOST_TEST_INDIRECT_SHIM(host_test_Process1));
// clang-format on
#endif

namespace host_test {

#if defined(_WIN32) && defined(__i386__)

bool EntriesInstrumented() { return true; }

void ResetEntryAlignment() {
    host_test_alignment_bits = 0;
    host_test_entry_count = 0;
}

std::uint32_t EntryAlignmentBits() { return host_test_alignment_bits; }
std::uint32_t EntryCount() { return host_test_entry_count; }

se_sdk::MainExport ProbedMain(se_sdk::MainExport real) {
    host_test_Main1_target = real;
    return &host_test_Main1Shim;
}

// Only the routines in the record at this moment are wrapped. A process the module installs later
// bypasses the shim.
void ProbeRecord(se_sdk::ModuleRecord* record) {
    host_test_Dispatcher1_target = record->dispatcher;
    host_test_Process1_target = record->process;
    record->dispatcher = &host_test_Dispatcher1Shim;
    record->process = &host_test_Process1Shim;
}

#else

bool EntriesInstrumented() { return false; }
void ResetEntryAlignment() {}
std::uint32_t EntryAlignmentBits() { return 0; }
std::uint32_t EntryCount() { return 0; }
se_sdk::MainExport ProbedMain(se_sdk::MainExport real) { return real; }
void ProbeRecord(se_sdk::ModuleRecord*) {}

#endif

}  // namespace host_test
