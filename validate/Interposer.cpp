// The counting half of the real-time probe (validate/Probe.h). It is
// linked only into validating programs, never into the host library: it
// replaces the process's allocator entry points and a few locking and
// sleeping calls with versions that report each call to the probe and then
// do the real work. A plug-in loaded into the program binds to these
// definitions, so what it calls from its process routine or event handler
// is seen. Only on Linux with glibc and without a sanitizer, whose runtime
// owns malloc itself; elsewhere this file defines nothing and the probe
// says it cannot count.
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "validate/Probe.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
// Clang answers through __has_feature; the second test catches compilers that predefine sanitizer
// macros instead, and either one alone disables every definition in this file.
#define SE_PROBE_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SE_PROBE_SANITIZED 1
#endif

#if defined(__linux__) && defined(__GLIBC__) && !defined(SE_PROBE_SANITIZED)

#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace probe = validate::realtime_probe;

// glibc's own allocator, reached without going back through these names.
extern "C" {
// The aligned requests below, from operator new with align_val_t to posix_memalign, aligned_alloc
// and valloc, go to __libc_memalign; blocks from it and from __libc_malloc both end at
// __libc_free.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

// The next definition of `name` after this program's: resolved on first use
// without a lock (dlsym takes the loader's own lock, not these).
template <class F>
F Next(std::atomic<F>& slot, const char* name) {
    // Two threads racing on the first call may each run dlsym and store the same address, so the
    // race costs only a repeated lookup. The acquire load pairs with the release store, so a
    // non-null pointer seen here was completely stored.
    F found = slot.load(std::memory_order_acquire);
    if (found == nullptr) {
        found = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
        slot.store(found, std::memory_order_release);
    }
    return found;
}

using MutexCall = int (*)(pthread_mutex_t*);
using MutexTimedCall = int (*)(pthread_mutex_t*, const struct timespec*);
using RwlockCall = int (*)(pthread_rwlock_t*);
using SpinCall = int (*)(pthread_spinlock_t*);
using NanosleepCall = int (*)(const struct timespec*, struct timespec*);
using ClockNanosleepCall = int (*)(clockid_t, int, const struct timespec*, struct timespec*);
using UsleepCall = int (*)(useconds_t);
using SleepCall = unsigned (*)(unsigned);

// One cache per wrapped call, null until that wrapper first runs.
std::atomic<MutexCall> g_mutexLock{nullptr};
std::atomic<MutexTimedCall> g_mutexTimedlock{nullptr};
std::atomic<RwlockCall> g_rwlockRdlock{nullptr};
std::atomic<RwlockCall> g_rwlockWrlock{nullptr};
std::atomic<SpinCall> g_spinLock{nullptr};
std::atomic<NanosleepCall> g_nanosleep{nullptr};
std::atomic<ClockNanosleepCall> g_clockNanosleep{nullptr};
std::atomic<UsleepCall> g_usleep{nullptr};
std::atomic<SleepCall> g_sleep{nullptr};

// The heap's size in use moves by each block's usable size, whatever thread
// allocates or releases it.
void* Counted(void* block) noexcept {
    if (block != nullptr) {
        probe::NoteHeapBytes(static_cast<std::int64_t>(malloc_usable_size(block)));
    }
    return block;
}

// Callers skip null themselves and must call this before the block is freed, while
// malloc_usable_size can still read it.
void Uncount(void* block) noexcept {
    probe::NoteHeapBytes(-static_cast<std::int64_t>(malloc_usable_size(block)));
}

// Both tests are needed: with 8-byte pointers, 16 passes, 24 fails as not a power of two, and 4
// fails as not a multiple of 8.
bool ValidAlignment(std::size_t alignment) {
    return alignment != 0 && (alignment & (alignment - 1)) == 0 && alignment % sizeof(void*) == 0;
}

// One allocation is noted per call, not per retry. Size 0 becomes 1 so operator new still returns
// a distinct block, and alignment 0 selects the plain malloc path. On failure the installed
// new-handler runs and the allocation is retried; with no handler, bad_alloc is thrown.
void* NewBlock(std::size_t size, std::size_t alignment) {
    probe::NoteAllocation();
    if (size == 0) size = 1;
    for (;;) {
        void* block = alignment > 0 ? __libc_memalign(alignment, size) : __libc_malloc(size);
        if (block != nullptr) return Counted(block);
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

// Catches bad_alloc and whatever a new-handler throws, turning either into null.
void* NewBlockNothrow(std::size_t size, std::size_t alignment) noexcept {
    try {
        return NewBlock(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

// Deleting null is neither counted nor passed on. The block is freed through __libc_free, not
// free, so the free wrapper does not count the release a second time.
void DeleteBlock(void* block) noexcept {
    if (block == nullptr) return;
    probe::NoteRelease();
    Uncount(block);
    __libc_free(block);
}

// Its construction at static initialization is what tells the probe that counting is linked in.
struct Installer {
    Installer() noexcept { probe::MarkInstalled(); }
};
const Installer g_installer;

}  // namespace

extern "C" {

// The call is counted even when it fails; unlike operator new, a zero size is passed through
// unchanged.
void* malloc(std::size_t size) noexcept {
    probe::NoteAllocation();
    return Counted(__libc_malloc(size));
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    probe::NoteAllocation();
    return Counted(__libc_calloc(count, size));
}

// The old usable size is read first, since the call may move or release the block. Growing a block
// of usable size 24 notes -24, then the new block's usable size. realloc(null, n) starts from 0
// like malloc; a zero size that returns null leaves only the subtraction.
void* realloc(void* block, std::size_t size) noexcept {
    probe::NoteAllocation();
    const std::size_t before = block != nullptr ? malloc_usable_size(block) : 0;
    void* moved = __libc_realloc(block, size);
    // Null with a size: the old block stays; null without one: it is gone.
    if (moved == nullptr && size != 0) return nullptr;
    probe::NoteHeapBytes(-static_cast<std::int64_t>(before));
    return Counted(moved);
}

// Null goes straight to __libc_free, uncounted.
void free(void* block) noexcept {
    if (block != nullptr) {
        probe::NoteRelease();
        Uncount(block);
    }
    __libc_free(block);
}

// The call counts even when the alignment is rejected; on either error *out is left untouched.
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    probe::NoteAllocation();
    if (!ValidAlignment(alignment)) return EINVAL;
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr) return ENOMEM;
    *out = Counted(block);
    return 0;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    probe::NoteAllocation();
    return Counted(__libc_memalign(alignment, size));
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
    probe::NoteAllocation();
    return Counted(__libc_memalign(alignment, size));
}

// The page size from sysconf is the alignment; the rest is the memalign path.
void* valloc(std::size_t size) noexcept {
    probe::NoteAllocation();
    return Counted(__libc_memalign(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), size));
}

// Each lock wrapper counts the attempt before resolving and calling the real function, whether or
// not that attempt would have to wait.
int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept {
    probe::NoteLock();
    return Next(g_mutexLock, "pthread_mutex_lock")(mutex);
}

int pthread_mutex_timedlock(pthread_mutex_t* mutex, const struct timespec* until) noexcept {
    probe::NoteLock();
    return Next(g_mutexTimedlock, "pthread_mutex_timedlock")(mutex, until);
}

int pthread_rwlock_rdlock(pthread_rwlock_t* lock) noexcept {
    probe::NoteLock();
    return Next(g_rwlockRdlock, "pthread_rwlock_rdlock")(lock);
}

int pthread_rwlock_wrlock(pthread_rwlock_t* lock) noexcept {
    probe::NoteLock();
    return Next(g_rwlockWrlock, "pthread_rwlock_wrlock")(lock);
}

int pthread_spin_lock(pthread_spinlock_t* lock) noexcept {
    probe::NoteLock();
    return Next(g_spinLock, "pthread_spin_lock")(lock);
}

// Each sleep wrapper counts before the real call, so a zero-length sleep counts too.
int nanosleep(const struct timespec* duration, struct timespec* left) {
    probe::NoteBlocking();
    return Next(g_nanosleep, "nanosleep")(duration, left);
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* duration,
                    struct timespec* left) {
    probe::NoteBlocking();
    return Next(g_clockNanosleep, "clock_nanosleep")(clock, flags, duration, left);
}

int usleep(useconds_t microseconds) {
    probe::NoteBlocking();
    return Next(g_usleep, "usleep")(microseconds);
}

unsigned sleep(unsigned seconds) {
    probe::NoteBlocking();
    return Next(g_sleep, "sleep")(seconds);
}

}  // extern "C"

// The plain forms pass alignment 0 and so allocate through __libc_malloc; the align_val_t forms
// hand their alignment to __libc_memalign.
void* operator new(std::size_t size) { return NewBlock(size, 0); }
void* operator new[](std::size_t size) { return NewBlock(size, 0); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return NewBlockNothrow(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return NewBlockNothrow(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return NewBlock(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return NewBlock(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return NewBlockNothrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return NewBlockNothrow(size, static_cast<std::size_t>(alignment));
}

// Every delete form drops its size and alignment, since DeleteBlock reads the usable size from the
// block itself and __libc_free takes blocks from either allocation path.
void operator delete(void* block) noexcept { DeleteBlock(block); }
void operator delete[](void* block) noexcept { DeleteBlock(block); }
void operator delete(void* block, std::size_t) noexcept { DeleteBlock(block); }
void operator delete[](void* block, std::size_t) noexcept { DeleteBlock(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { DeleteBlock(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { DeleteBlock(block); }
void operator delete(void* block, std::align_val_t) noexcept { DeleteBlock(block); }
void operator delete[](void* block, std::align_val_t) noexcept { DeleteBlock(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { DeleteBlock(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { DeleteBlock(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    DeleteBlock(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    DeleteBlock(block);
}

#endif
