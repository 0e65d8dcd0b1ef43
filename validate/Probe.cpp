/*
 * Keeps per-thread counts of allocations, releases, locks and waits, and one process-wide heap
 * byte total, all fed by the interposer through the realtime_probe functions. A RealtimeWindow
 * zeroes this thread's counts and opens counting. Each RealtimePause deepens a pause depth, and
 * each Note call adds to a count only while the window is open and the depth is zero. The
 * interposer's MarkInstalled flag and SetAttacher callbacks must be set before a check asks
 * whether the probe works or builds a ProbeAttachment.
 */
#include "validate/Probe.h"

#include <atomic>
#include <cstdlib>

namespace validate {
namespace {

// Trivial thread-locals: the interposer reaches them from inside malloc, so
// they must need no allocation and no constructor.
struct ThreadCounts {
    bool open;
    // Depth of live RealtimePause objects on this thread; counting resumes only when every one has
    // ended.
    std::int32_t paused;
    RealtimeCounts counts;
};
// One per thread, so another thread's calls never reach this thread's window.
thread_local ThreadCounts t_probe;

std::atomic<bool> g_installed{false};
// Shared by every thread and changed by signed relaxed adds, so it can fall as well as rise.
std::atomic<std::int64_t> g_heapBytes{0};
// Non-null only after SetAttacher; then counting depends on attachment and the allocation
// self-test is skipped.
realtime_probe::AttachCall g_attach = nullptr;
realtime_probe::DetachCall g_detach = nullptr;

bool Counting() { return t_probe.open && t_probe.paused == 0; }

}  // namespace

// Whether a window sees an allocation made in it: false where something
// else has replaced the program's allocator again (a memory checker).
// Where the probe sees only attached libraries, there is nothing to ask.
static bool ProbeSeesAllocations() {
    if (g_attach != nullptr) return true;
    // Runs once, on the first call: a 16-byte malloc and free inside a window must each be
    // counted. The volatile pointer keeps the pair from being optimised away.
    static const bool sees = [] {
        RealtimeCounts counts;
        {
            const RealtimeWindow window;
            void* volatile block = std::malloc(16);
            std::free(block);
            counts = window.Counts();
        }
        return counts.allocations >= 1 && counts.releases >= 1;
    }();
    return sees;
}

bool RealtimeProbeInstalled() {
    // Both the interposer's flag and a passing self-test are required.
    return g_installed.load(std::memory_order_relaxed) && ProbeSeesAllocations();
}

const char* RealtimeProbeUnavailableReason() {
    if (RealtimeProbeInstalled()) return "";
    // Installed but the self-test saw nothing, so something else answers malloc.
    if (g_installed.load(std::memory_order_relaxed)) {
        return "another tool (a memory checker) has replaced this program's allocator, so the "
               "probe sees no allocation";
    }
    return "this program does not count allocations, locks and sleeps (sanitizer builds own "
           "malloc, and only programs that link the interposer count)";
}

ProbeAttachment::ProbeAttachment(const void* entry) noexcept {
    // With no attacher, nothing is attached and failure() stays empty, so callers carry on.
    if (g_attach == nullptr) return;
    try {
        // Any exception from attach becomes a failure text, so the noexcept constructor does not
        // terminate.
        m_attached = g_attach(entry, &m_failure);
    } catch (...) {
        m_failure = "the probe could not attach to the library";
    }
}

ProbeAttachment::~ProbeAttachment() {
    if (m_attached != nullptr) g_detach(m_attached);
}

std::int64_t HeapBytesInUse() noexcept { return g_heapBytes.load(std::memory_order_relaxed); }

RealtimeWindow::RealtimeWindow() noexcept {
    // Reset on every open, so Counts() starts from zero; a second window resets the first's
    // counts.
    t_probe.counts = RealtimeCounts{};
    t_probe.open = true;
}

RealtimeWindow::~RealtimeWindow() { t_probe.open = false; }

RealtimeCounts RealtimeWindow::Counts() const noexcept { return t_probe.counts; }

RealtimePause::RealtimePause() noexcept { ++t_probe.paused; }

RealtimePause::~RealtimePause() { --t_probe.paused; }

namespace realtime_probe {

void MarkInstalled() noexcept { g_installed.store(true, std::memory_order_relaxed); }

void SetAttacher(AttachCall attach, DetachCall detach) noexcept {
    g_attach = attach;
    g_detach = detach;
}

void NoteAllocation() noexcept {
    if (Counting()) ++t_probe.counts.allocations;
}
void NoteRelease() noexcept {
    if (Counting()) ++t_probe.counts.releases;
}
void NoteLock() noexcept {
    if (Counting()) ++t_probe.counts.locks;
}
void NoteBlocking() noexcept {
    if (Counting()) ++t_probe.counts.blocking;
}
void NoteHeapBytes(std::int64_t change) noexcept {
    // `change` is negative for releases.
    g_heapBytes.fetch_add(change, std::memory_order_relaxed);
}

}  // namespace realtime_probe
}  // namespace validate
