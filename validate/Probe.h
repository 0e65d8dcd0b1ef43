// Counts, per thread, the calls a real-time thread must not make: heap
// allocations and releases, mutex locks, sleeps and other waits. The
// counting itself lives in the validating program, which defines malloc,
// free, operator new and delete, pthread_mutex_lock, nanosleep and their
// relatives (validate/Interposer.cpp), or on Windows points the checked
// library's imports of their counterparts at counting versions while a
// ProbeAttachment lives (validate/InterposerWin32.cpp), and reports each
// call here. A
// call counts only while a RealtimeWindow is open on the calling thread and
// no RealtimePause is: the validator opens a window around each module entry
// it calls on the audio path and pauses it while the host answers the
// module's callback, so the emulator's own work is never counted.
#pragma once

#include <cstdint>
#include <string>

namespace validate {

struct RealtimeCounts {
    std::uint64_t allocations = 0;  // malloc, calloc, realloc, aligned forms, operator new
    std::uint64_t releases = 0;     // free, operator delete
    std::uint64_t locks = 0;        // mutex, read-write lock and spin lock acquisitions
    std::uint64_t blocking = 0;     // nanosleep, clock_nanosleep, usleep, sleep

    bool Clean() const { return allocations == 0 && releases == 0 && locks == 0 && blocking == 0; }
};

// True when this program counts (the interposer is linked in and works here).
bool RealtimeProbeInstalled();
// Why the probe cannot count in this program; empty when it can.
const char* RealtimeProbeUnavailableReason();

// Bytes the heap holds for this program, counted on every thread (as the
// allocator's usable size of each block) since the interposer came in (on
// Windows, by an attached library while attached); 0 where the probe is not
// installed. Only differences between two readings
// in one process mean anything.
std::int64_t HeapBytesInUse() noexcept;

// While it lives, the probe sees the calls of the library that holds
// `entry` (one of a module's entry points), where the interposer cannot
// replace them for the whole process (Windows); elsewhere it does nothing.
class ProbeAttachment {
public:
    explicit ProbeAttachment(const void* entry) noexcept;
    ~ProbeAttachment();
    ProbeAttachment(const ProbeAttachment&) = delete;
    ProbeAttachment& operator=(const ProbeAttachment&) = delete;
    // Why the library's calls cannot be seen; empty when they can.
    const std::string& failure() const { return m_failure; }

private:
    void* m_attached = nullptr;
    std::string m_failure;
};

// Counts this thread's calls from zero while it lives. Not nested.
class RealtimeWindow {
public:
    RealtimeWindow() noexcept;
    ~RealtimeWindow();
    RealtimeWindow(const RealtimeWindow&) = delete;
    RealtimeWindow& operator=(const RealtimeWindow&) = delete;
    // What was counted so far.
    RealtimeCounts Counts() const noexcept;
};

// Suspends counting on this thread while it lives (nests).
class RealtimePause {
public:
    RealtimePause() noexcept;
    ~RealtimePause();
    RealtimePause(const RealtimePause&) = delete;
    RealtimePause& operator=(const RealtimePause&) = delete;
};

// For the interposer only: it says it is linked in, then reports each call.
namespace realtime_probe {
void MarkInstalled() noexcept;
void NoteAllocation() noexcept;
void NoteRelease() noexcept;
void NoteLock() noexcept;
void NoteBlocking() noexcept;
void NoteHeapBytes(std::int64_t change) noexcept;
// Where counting needs the checked library attached: attach answers a
// handle for detach, or null with `failure` set.
using AttachCall = void* (*)(const void* entry, std::string* failure);
using DetachCall = void (*)(void* attached);
void SetAttacher(AttachCall attach, DetachCall detach) noexcept;
}  // namespace realtime_probe

}  // namespace validate
