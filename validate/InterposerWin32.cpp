// The counting half of the real-time probe (validate/Probe.h) on Windows. A
// library there binds its imports to the DLLs that export them, not to the
// program, so nothing the program defines is seen; instead, while a
// ProbeAttachment lives, the checked library's import address table points
// its allocator, lock, wait and sleep imports at the counting versions here,
// which report each call and then do the real work. Restored at detach.
#include <windows.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "validate/Probe.h"

namespace probe = validate::realtime_probe;

namespace {

using SizeCall = std::size_t(__cdecl*)(void*);

// The real functions, found at the first attach (each a library's import).
void*(__cdecl* g_malloc)(std::size_t) = nullptr;
// Each pointer is filled by Attach with the value its import slot held before patching; nothing
// here resets them at detach, so a later attach finds them set and accepts only the same
// functions.
void*(__cdecl* g_calloc)(std::size_t, std::size_t) = nullptr;
void*(__cdecl* g_realloc)(void*, std::size_t) = nullptr;
void(__cdecl* g_free)(void*) = nullptr;
void*(__cdecl* g_alignedMalloc)(std::size_t, std::size_t) = nullptr;
void*(__cdecl* g_alignedRealloc)(void*, std::size_t, std::size_t) = nullptr;
void(__cdecl* g_alignedFree)(void*) = nullptr;
void*(__cdecl* g_new)(std::size_t) = nullptr;
void*(__cdecl* g_newArray)(std::size_t) = nullptr;
void(__cdecl* g_delete)(void*) = nullptr;
void(__cdecl* g_deleteArray)(void*) = nullptr;
void(__cdecl* g_deleteSized)(void*, std::size_t) = nullptr;
void(__cdecl* g_deleteArraySized)(void*, std::size_t) = nullptr;
SizeCall g_msize = nullptr;  // the usable size of a block of g_malloc's C runtime
// The Win32 heap, global, local and virtual memory calls, kept the same way as the C runtime ones
// above.
decltype(&HeapAlloc) g_heapAlloc = nullptr;
decltype(&HeapReAlloc) g_heapReAlloc = nullptr;
decltype(&HeapFree) g_heapFree = nullptr;
decltype(&GlobalAlloc) g_globalAlloc = nullptr;
decltype(&GlobalReAlloc) g_globalReAlloc = nullptr;
decltype(&GlobalFree) g_globalFree = nullptr;
decltype(&LocalAlloc) g_localAlloc = nullptr;
decltype(&LocalReAlloc) g_localReAlloc = nullptr;
decltype(&LocalFree) g_localFree = nullptr;
decltype(&VirtualAlloc) g_virtualAlloc = nullptr;
decltype(&VirtualFree) g_virtualFree = nullptr;
decltype(&EnterCriticalSection) g_enterCriticalSection = nullptr;
decltype(&TryEnterCriticalSection) g_tryEnterCriticalSection = nullptr;
decltype(&AcquireSRWLockExclusive) g_acquireSrwExclusive = nullptr;
decltype(&AcquireSRWLockShared) g_acquireSrwShared = nullptr;
decltype(&WaitForSingleObject) g_waitForSingleObject = nullptr;
decltype(&WaitForSingleObjectEx) g_waitForSingleObjectEx = nullptr;
decltype(&WaitForMultipleObjects) g_waitForMultipleObjects = nullptr;
decltype(&WaitForMultipleObjectsEx) g_waitForMultipleObjectsEx = nullptr;
decltype(&SignalObjectAndWait) g_signalObjectAndWait = nullptr;
decltype(&Sleep) g_sleep = nullptr;
decltype(&SleepEx) g_sleepEx = nullptr;

// Callers pass sign +1 when a block appears and -1 when it goes.
void NoteBytes(std::size_t bytes, std::int64_t sign) {
    probe::NoteHeapBytes(sign * static_cast<std::int64_t>(bytes));
}

// Returns 0 for null and before Attach has found _msize, so such blocks add nothing to the byte
// total.
std::size_t CrtSize(void* block) {
    return block != nullptr && g_msize != nullptr ? g_msize(block) : 0;
}

// HeapSize reports failure as (SIZE_T)-1; mapping it to 0 keeps a failed query from adding an
// enormous figure.
std::size_t HeapBlockSize(HANDLE heap, const void* block) {
    if (block == nullptr) return 0;
    const SIZE_T size = HeapSize(heap, 0, block);
    return size == static_cast<SIZE_T>(-1) ? 0 : size;
}

// A failed allocation returns null, so CrtSize gives 0 and only the call is counted.
void* __cdecl CountedMalloc(std::size_t size) {
    probe::NoteAllocation();
    void* block = g_malloc(size);
    NoteBytes(CrtSize(block), 1);
    return block;
}

void* __cdecl CountedCalloc(std::size_t count, std::size_t size) {
    probe::NoteAllocation();
    void* block = g_calloc(count, size);
    NoteBytes(CrtSize(block), 1);
    return block;
}

// As in the glibc version, the old size is read before the call can move or free the block, then
// subtracted once the outcome is known.
void* __cdecl CountedRealloc(void* block, std::size_t size) {
    probe::NoteAllocation();
    const std::size_t before = CrtSize(block);
    void* moved = g_realloc(block, size);
    // Null with a size: the old block stays; null without one: it is gone.
    if (moved == nullptr && size != 0) return nullptr;
    NoteBytes(before, -1);
    NoteBytes(CrtSize(moved), 1);
    return moved;
}

// The size must be read before the real free releases the block.
void __cdecl CountedFree(void* block) {
    if (block != nullptr) {
        probe::NoteRelease();
        NoteBytes(CrtSize(block), -1);
    }
    g_free(block);
}

// The aligned forms keep their blocks' sizes to themselves; only calls count.
void* __cdecl CountedAlignedMalloc(std::size_t size, std::size_t alignment) {
    probe::NoteAllocation();
    return g_alignedMalloc(size, alignment);
}

void* __cdecl CountedAlignedRealloc(void* block, std::size_t size, std::size_t alignment) {
    probe::NoteAllocation();
    return g_alignedRealloc(block, size, alignment);
}

void __cdecl CountedAlignedFree(void* block) {
    if (block != nullptr) probe::NoteRelease();
    g_alignedFree(block);
}

// operator new and delete, where the library imports them from a C++ runtime DLL.
void* __cdecl CountedNew(std::size_t size) {
    probe::NoteAllocation();
    return g_new(size);
}

void* __cdecl CountedNewArray(std::size_t size) {
    probe::NoteAllocation();
    return g_newArray(size);
}

// Only non-null deletes count as releases, matching CountedFree.
void __cdecl CountedDelete(void* block) {
    if (block != nullptr) probe::NoteRelease();
    g_delete(block);
}

void __cdecl CountedDeleteArray(void* block) {
    if (block != nullptr) probe::NoteRelease();
    g_deleteArray(block);
}

// The size argument is passed on but not counted, as with the other C++ runtime forms.
void __cdecl CountedDeleteSized(void* block, std::size_t size) {
    if (block != nullptr) probe::NoteRelease();
    g_deleteSized(block, size);
}

void __cdecl CountedDeleteArraySized(void* block, std::size_t size) {
    if (block != nullptr) probe::NoteRelease();
    g_deleteArraySized(block, size);
}

// The size comes from HeapSize with no flags, against the same heap the block was taken from.
LPVOID WINAPI CountedHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
    probe::NoteAllocation();
    void* block = g_heapAlloc(heap, flags, size);
    NoteBytes(HeapBlockSize(heap, block), 1);
    return block;
}

// A failed HeapReAlloc returns null and leaves the old block in place, so neither size is noted.
LPVOID WINAPI CountedHeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T size) {
    probe::NoteAllocation();
    const std::size_t before = HeapBlockSize(heap, block);
    void* moved = g_heapReAlloc(heap, flags, block, size);
    if (moved == nullptr) return nullptr;
    NoteBytes(before, -1);
    NoteBytes(HeapBlockSize(heap, moved), 1);
    return moved;
}

// Null is passed on uncounted; otherwise the size is read from the heap before the block is freed.
BOOL WINAPI CountedHeapFree(HANDLE heap, DWORD flags, LPVOID block) {
    if (block != nullptr) {
        probe::NoteRelease();
        NoteBytes(HeapBlockSize(heap, block), -1);
    }
    return g_heapFree(heap, flags, block);
}

// Only a successful allocation adds bytes, read back with GlobalSize on the returned handle.
HGLOBAL WINAPI CountedGlobalAlloc(UINT flags, SIZE_T size) {
    probe::NoteAllocation();
    HGLOBAL block = g_globalAlloc(flags, size);
    if (block != nullptr) NoteBytes(GlobalSize(block), 1);
    return block;
}

// A null handle gives a size of 0, and a failed call changes no byte count; the Local forms below
// follow the same pattern.
HGLOBAL WINAPI CountedGlobalReAlloc(HGLOBAL block, SIZE_T size, UINT flags) {
    probe::NoteAllocation();
    const std::size_t before = block != nullptr ? GlobalSize(block) : 0;
    HGLOBAL moved = g_globalReAlloc(block, size, flags);
    if (moved == nullptr) return nullptr;
    NoteBytes(before, -1);
    NoteBytes(GlobalSize(moved), 1);
    return moved;
}

HGLOBAL WINAPI CountedGlobalFree(HGLOBAL block) {
    if (block != nullptr) {
        probe::NoteRelease();
        NoteBytes(GlobalSize(block), -1);
    }
    return g_globalFree(block);
}

HLOCAL WINAPI CountedLocalAlloc(UINT flags, SIZE_T size) {
    probe::NoteAllocation();
    HLOCAL block = g_localAlloc(flags, size);
    if (block != nullptr) NoteBytes(LocalSize(block), 1);
    return block;
}

HLOCAL WINAPI CountedLocalReAlloc(HLOCAL block, SIZE_T size, UINT flags) {
    probe::NoteAllocation();
    const std::size_t before = block != nullptr ? LocalSize(block) : 0;
    HLOCAL moved = g_localReAlloc(block, size, flags);
    if (moved == nullptr) return nullptr;
    NoteBytes(before, -1);
    NoteBytes(LocalSize(moved), 1);
    return moved;
}

HLOCAL WINAPI CountedLocalFree(HLOCAL block) {
    if (block != nullptr) {
        probe::NoteRelease();
        NoteBytes(LocalSize(block), -1);
    }
    return g_localFree(block);
}

// Only calls are counted: virtual regions do not enter the heap byte total, neither here nor in
// CountedVirtualFree.
LPVOID WINAPI CountedVirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect) {
    probe::NoteAllocation();
    return g_virtualAlloc(address, size, type, protect);
}

// Every call counts as a release, whatever its address or type flags.
BOOL WINAPI CountedVirtualFree(LPVOID address, SIZE_T size, DWORD type) {
    probe::NoteRelease();
    return g_virtualFree(address, size, type);
}

// Each lock wrapper counts the attempt before calling the real function; TryEnterCriticalSection
// is counted too, though it returns instead of waiting.
void WINAPI CountedEnterCriticalSection(LPCRITICAL_SECTION section) {
    probe::NoteLock();
    g_enterCriticalSection(section);
}

BOOL WINAPI CountedTryEnterCriticalSection(LPCRITICAL_SECTION section) {
    probe::NoteLock();
    return g_tryEnterCriticalSection(section);
}

void WINAPI CountedAcquireSrwExclusive(PSRWLOCK lock) {
    probe::NoteLock();
    g_acquireSrwExclusive(lock);
}

void WINAPI CountedAcquireSrwShared(PSRWLOCK lock) {
    probe::NoteLock();
    g_acquireSrwShared(lock);
}

// Each wait counts as blocking whatever its timeout, a zero timeout included.
DWORD WINAPI CountedWaitForSingleObject(HANDLE object, DWORD milliseconds) {
    probe::NoteBlocking();
    return g_waitForSingleObject(object, milliseconds);
}

DWORD WINAPI CountedWaitForSingleObjectEx(HANDLE object, DWORD milliseconds, BOOL alertable) {
    probe::NoteBlocking();
    return g_waitForSingleObjectEx(object, milliseconds, alertable);
}

DWORD WINAPI CountedWaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL all,
                                           DWORD milliseconds) {
    probe::NoteBlocking();
    return g_waitForMultipleObjects(count, objects, all, milliseconds);
}

DWORD WINAPI CountedWaitForMultipleObjectsEx(DWORD count, const HANDLE* objects, BOOL all,
                                             DWORD milliseconds, BOOL alertable) {
    probe::NoteBlocking();
    return g_waitForMultipleObjectsEx(count, objects, all, milliseconds, alertable);
}

DWORD WINAPI CountedSignalObjectAndWait(HANDLE signal, HANDLE object, DWORD milliseconds,
                                        BOOL alertable) {
    probe::NoteBlocking();
    return g_signalObjectAndWait(signal, object, milliseconds, alertable);
}

// Sleep(0) counts as blocking too.
void WINAPI CountedSleep(DWORD milliseconds) {
    probe::NoteBlocking();
    g_sleep(milliseconds);
}

DWORD WINAPI CountedSleepEx(DWORD milliseconds, BOOL alertable) {
    probe::NoteBlocking();
    return g_sleepEx(milliseconds, alertable);
}

// An import the probe counts: its name, the counting version and where the
// real one is kept.
struct Counted {
    // Compared against the library's import-by-name entries.
    const char* name;
    void* replacement;
    // Address of the g_ pointer that receives the slot's original value; names that share a
    // runtime function share this pointer.
    void** real;
};

// Taking replacement and real as the same F makes a wrapper whose signature differs from its
// stored pointer fail to compile.
template <class F>
Counted Entry(const char* name, F replacement, F* real) {
    return {name, reinterpret_cast<void*>(replacement), reinterpret_cast<void**>(real)};
}

// Built once on first use. Several names share one target, e.g. _Znwj and _Znwm both map to
// CountedNew and g_new, so whichever the library imports fills the same pointer.
const std::vector<Counted>& CountedImports() {
    static const std::vector<Counted> imports = {
        Entry("malloc", &CountedMalloc, &g_malloc),
        Entry("calloc", &CountedCalloc, &g_calloc),
        Entry("realloc", &CountedRealloc, &g_realloc),
        Entry("free", &CountedFree, &g_free),
        Entry("_aligned_malloc", &CountedAlignedMalloc, &g_alignedMalloc),
        Entry("_aligned_realloc", &CountedAlignedRealloc, &g_alignedRealloc),
        Entry("_aligned_free", &CountedAlignedFree, &g_alignedFree),
        // operator new, new[], delete, delete[] and the sized deletes, as a
        // 32-bit and a 64-bit C++ runtime DLL export them.
        Entry("_Znwj", &CountedNew, &g_new),
        Entry("_Znwm", &CountedNew, &g_new),
        Entry("_Znaj", &CountedNewArray, &g_newArray),
        Entry("_Znam", &CountedNewArray, &g_newArray),
        Entry("_ZdlPv", &CountedDelete, &g_delete),
        Entry("_ZdaPv", &CountedDeleteArray, &g_deleteArray),
        Entry("_ZdlPvj", &CountedDeleteSized, &g_deleteSized),
        Entry("_ZdlPvm", &CountedDeleteSized, &g_deleteSized),
        Entry("_ZdaPvj", &CountedDeleteArraySized, &g_deleteArraySized),
        Entry("_ZdaPvm", &CountedDeleteArraySized, &g_deleteArraySized),
        Entry("HeapAlloc", &CountedHeapAlloc, &g_heapAlloc),
        Entry("HeapReAlloc", &CountedHeapReAlloc, &g_heapReAlloc),
        Entry("HeapFree", &CountedHeapFree, &g_heapFree),
        Entry("GlobalAlloc", &CountedGlobalAlloc, &g_globalAlloc),
        Entry("GlobalReAlloc", &CountedGlobalReAlloc, &g_globalReAlloc),
        Entry("GlobalFree", &CountedGlobalFree, &g_globalFree),
        Entry("LocalAlloc", &CountedLocalAlloc, &g_localAlloc),
        Entry("LocalReAlloc", &CountedLocalReAlloc, &g_localReAlloc),
        Entry("LocalFree", &CountedLocalFree, &g_localFree),
        Entry("VirtualAlloc", &CountedVirtualAlloc, &g_virtualAlloc),
        Entry("VirtualFree", &CountedVirtualFree, &g_virtualFree),
        Entry("EnterCriticalSection", &CountedEnterCriticalSection, &g_enterCriticalSection),
        Entry("TryEnterCriticalSection", &CountedTryEnterCriticalSection,
              &g_tryEnterCriticalSection),
        Entry("AcquireSRWLockExclusive", &CountedAcquireSrwExclusive, &g_acquireSrwExclusive),
        Entry("AcquireSRWLockShared", &CountedAcquireSrwShared, &g_acquireSrwShared),
        Entry("WaitForSingleObject", &CountedWaitForSingleObject, &g_waitForSingleObject),
        Entry("WaitForSingleObjectEx", &CountedWaitForSingleObjectEx, &g_waitForSingleObjectEx),
        Entry("WaitForMultipleObjects", &CountedWaitForMultipleObjects, &g_waitForMultipleObjects),
        Entry("WaitForMultipleObjectsEx", &CountedWaitForMultipleObjectsEx,
              &g_waitForMultipleObjectsEx),
        Entry("SignalObjectAndWait", &CountedSignalObjectAndWait, &g_signalObjectAndWait),
        Entry("Sleep", &CountedSleep, &g_sleep),
        Entry("SleepEx", &CountedSleepEx, &g_sleepEx),
    };
    return imports;
}

// Linear search by exact name; null means the import is left alone.
const Counted* FindCounted(const char* name) {
    for (const Counted& counted : CountedImports()) {
        if (std::strcmp(counted.name, name) == 0) return &counted;
    }
    return nullptr;
}

// One rewritten slot and what it held before, for Detach to write back.
struct Patch {
    void** slot;
    void* original;
};

// The opaque handle Attach returns; its holder owns it until Detach deletes it.
struct Attached {
    std::vector<Patch> patches;
};

// Import table pages may be read-only, so the page is made writable for the single store and its
// old protection put back. If it cannot be made writable, the slot keeps its value and false is
// returned.
bool WriteSlot(void** slot, void* value) {
    DWORD protection = 0;
    if (!VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &protection)) return false;
    *slot = value;
    VirtualProtect(slot, sizeof(void*), protection, &protection);
    return true;
}

// The handle must be one Attach returned; after this call it is deleted and must not be reused.
void Detach(void* handle) {
    auto* attached = static_cast<Attached*>(handle);
    for (const Patch& patch : attached->patches) WriteSlot(patch.slot, patch.original);
    delete attached;
}

// Points each counted import of the library that holds `entry` at its
// counting version.
void* Attach(const void* entry, std::string* failure) {
    // FROM_ADDRESS finds the module containing entry; UNCHANGED_REFCOUNT takes no reference, so
    // nothing needs releasing later.
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<const char*>(entry), &module)) {
        *failure = "no loaded library holds the module's entry points";
        return nullptr;
    }
    // A module handle is the image's load address, so the headers are read from it directly.
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    // Both signatures must match before the import directory's offsets are trusted.
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || nt->Signature != IMAGE_NT_SIGNATURE) {
        *failure = "the library holding the module is not a PE image the probe can read";
        return nullptr;
    }
    // Allocated only once the image is accepted; a failure after this point passes it to Detach,
    // which also undoes any slots already patched.
    auto* attached = new Attached;
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // A library with no import directory yields an attachment with no patches rather than a
    // failure.
    const auto* descriptor =
        directory.VirtualAddress != 0
            ? reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress)
            : nullptr;
    // The descriptor array ends with an entry whose Name is 0.
    for (; descriptor != nullptr && descriptor->Name != 0; ++descriptor) {
        // Without the names table the slots hold addresses only.
        if (descriptor->OriginalFirstThunk == 0) continue;
        // The DLL's name is needed only to find _msize next to malloc.
        const char* library = reinterpret_cast<const char*>(base + descriptor->Name);
        const auto* names =
            reinterpret_cast<const IMAGE_THUNK_DATA*>(base + descriptor->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
        // The names table and the slots advance in step, one entry each, until a zero name entry.
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // Ordinal imports carry no name to match.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            const Counted* counted = FindCounted(reinterpret_cast<const char*>(byName->Name));
            if (counted == nullptr) continue;
            void** slot = reinterpret_cast<void**>(&slots->u1.Function);
            void* original = *slot;
            // A slot that already holds the counting version is skipped, so the counting version
            // is never recorded as the real one.
            if (original == counted->replacement) continue;
            // One real function per name: a second runtime's is left uncounted.
            if (*counted->real != nullptr && *counted->real != original) continue;
            // A malloc import also sets g_msize from the DLL it comes from, since block sizes must
            // be read by the same runtime that allocated them; without _msize the whole attach
            // fails and earlier patches are undone.
            if (counted->real == reinterpret_cast<void**>(&g_malloc)) {
                HMODULE runtime = GetModuleHandleA(library);
                g_msize = runtime != nullptr ? reinterpret_cast<SizeCall>(reinterpret_cast<void*>(
                                                   GetProcAddress(runtime, "_msize")))
                                             : nullptr;
                if (g_msize == nullptr) {
                    Detach(attached);
                    *failure = std::string("the C runtime the library allocates from (") + library +
                               ") tells no block sizes";
                    return nullptr;
                }
            }
            *counted->real = original;
            // Only a successful write is recorded, so Detach restores exactly the slots that
            // changed.
            if (WriteSlot(slot, counted->replacement))
                attached->patches.push_back({slot, original});
        }
    }
    // An attachment with no patches is still returned as success.
    return attached;
}

// Registering Attach and Detach at static initialization is what lets the probe patch libraries on
// this platform; the probe decides when they run.
struct Installer {
    Installer() noexcept {
        probe::MarkInstalled();
        probe::SetAttacher(&Attach, &Detach);
    }
};
const Installer g_installer;

}  // namespace
