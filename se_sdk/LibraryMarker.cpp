// The generation-1 library marker: the text "SE_MODULE" in the code section,
// after the code (section names sort last). Nothing refers to it.
#if defined(_WIN32)
__asm__(".section .text$zzzz,\"x\"\n\t.ascii \"SE_MODULE\\0\"\n\t.text");
#else
__asm__(".section .text.zzzz,\"ax\",@progbits\n\t.ascii \"SE_MODULE\\0\"\n\t.text");
#endif
