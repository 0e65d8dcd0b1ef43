/* Preloaded into wine where i386 programs run under QEMU's user-mode emulator
 * (scripts/i386-exec). That emulator ignores MAP_FIXED_NOREPLACE and maps the
 * memory elsewhere instead of failing, so wine's loader takes the stray
 * mapping for the reservation it asked for and ends up with its fixed
 * addresses (the shared user data page) taken. Here the flag is carried out
 * by hand: map with the address as a hint, and where the memory lands
 * elsewhere give it back and fail with EEXIST, as the kernel does.
 *
 * Built for i386 and x86-64 into <dir>/lib/<multiarch>/, so that
 * LD_PRELOAD=<dir>/$LIB/libmmap_noreplace.so finds the right one in each
 * process: the 64-bit wine server and prefix set-up load it as well. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdint.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

enum { kPageSize = 4096 };

/* The system call itself: the C library's mmap would be this file's again. */
static void* MapRaw(void* addr, size_t length, int prot, int flags, int fd, off64_t offset) {
#if defined(SYS_mmap2)
    /* i386 passes the offset in pages, as 32 bits. */
    if (offset < 0 || (offset & (kPageSize - 1)) != 0 || (offset >> 12) > UINT32_MAX) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    return (void*)syscall(SYS_mmap2, addr, length, prot, flags, fd, (unsigned long)(offset >> 12));
#else
    return (void*)syscall(SYS_mmap, addr, length, prot, flags, fd, offset);
#endif
}

static void* Map(void* addr, size_t length, int prot, int flags, int fd, off64_t offset) {
    if ((flags & MAP_FIXED_NOREPLACE) == 0) return MapRaw(addr, length, prot, flags, fd, offset);
    if (((uintptr_t)addr & (kPageSize - 1)) != 0) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    /* Without either fixed flag the address is a hint: nothing in place is replaced. */
    void* placed =
        MapRaw(addr, length, prot, flags & ~(MAP_FIXED_NOREPLACE | MAP_FIXED), fd, offset);
    if (placed == MAP_FAILED || placed == addr) return placed;
    munmap(placed, length);
    errno = EEXIST;
    return MAP_FAILED;
}

void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
    return Map(addr, length, prot, flags, fd, offset);
}

void* mmap64(void* addr, size_t length, int prot, int flags, int fd, off64_t offset) {
    return Map(addr, length, prot, flags, fd, offset);
}
