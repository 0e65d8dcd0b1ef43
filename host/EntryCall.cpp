#include "host/EntryCall.h"

#if defined(__i386__)

#if defined(_WIN32)
#define SE_HOST_SYMBOL(name) "_" #name
#define SE_HOST_FUNCTION_TYPE(name)
#else
#define SE_HOST_SYMBOL(name) #name
#define SE_HOST_FUNCTION_TYPE(name) ".type " SE_HOST_SYMBOL(name) ", @function\n"
#endif

// se_host_call_misaligned(entry, args, count): copies the words onto a stack
// placed so that esp is 4 mod 16 at the call instruction, calls the entry
// (cdecl: this caller removes the arguments by restoring esp) and answers
// eax. esi and edi are saved; the entry keeps ebx and ebp itself.
// se_host_stack_probe(): answers esp % 16 on entry.
// clang-format off
__asm__(
    ".text\n"
    ".globl " SE_HOST_SYMBOL(se_host_call_misaligned) "\n"
    SE_HOST_FUNCTION_TYPE(se_host_call_misaligned)
    SE_HOST_SYMBOL(se_host_call_misaligned) ":\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    movl 16(%ebp), %ecx\n"
    "    movl 12(%ebp), %esi\n"
    "    leal 0(,%ecx,4), %edx\n"
    "    movl %esp, %edi\n"
    "    subl %edx, %edi\n"
    "    subl $12, %edi\n"
    "    andl $-16, %edi\n"
    "    addl $4, %edi\n"
    "    movl %edi, %esp\n"
    "    cld\n"
    "    rep movsl\n"
    "    movl 8(%ebp), %eax\n"
    "    call *%eax\n"
    "    leal -8(%ebp), %esp\n"
    "    popl %edi\n"
    "    popl %esi\n"
    "    popl %ebp\n"
    "    ret\n"
    ".globl " SE_HOST_SYMBOL(se_host_stack_probe) "\n"
    SE_HOST_FUNCTION_TYPE(se_host_stack_probe)
    SE_HOST_SYMBOL(se_host_stack_probe) ":\n"
    "    movl %esp, %eax\n"
    "    andl $15, %eax\n"
    "    ret\n");
// clang-format on

#endif

namespace host {

std::int32_t ProbeEntryStack(bool misalign) {
#if defined(__i386__)
    using Probe = std::uint32_t(SE_CDECL*)();
    const Probe probe = &detail::se_host_stack_probe;
    return static_cast<std::int32_t>(CallEntry(misalign, probe));
#else
    (void)misalign;
    return -1;
#endif
}

}  // namespace host
