/*
 * Writes a file under a hidden temporary name beside its path and renames it into place on
 * Commit(), so the path holds either its old contents or the whole new file. The constructor
 * creates the temporary with mkstemp while the handled signals are held, then records its name in
 * a fixed slot table that a SIGINT, SIGTERM or SIGHUP handler reads to unlink pending files.
 * Commit() closes the descriptor, sets a new file's permissions, renames and frees the slot; the
 * destructor closes and unlinks whatever was not committed.
 */
#include "tools/modhost/AtomicFile.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/modhost/CommandError.h"
#include "tools/modhost/ParseText.h"

namespace tools {
namespace {

// "/a/b" gives "/a", "/b" gives "/", and "b" with no slash gives ".", so the temporary always
// lands in the target's own folder.
std::string Folder(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Temporary files still open, removed by the handler when an interrupt or
// termination ends the process before the destructors can run. Fixed slots,
// so the handler touches nothing but plain memory and unlink().
constexpr int kSlots = 8;
// A name is written only while its slot's flag is false, and the flag is set after the copy, so
// the handler never reads a half-written name.
char g_pending[kSlots][PATH_MAX];
std::atomic<bool> g_used[kSlots];

extern "C" void RemovePendingAndDie(int signal) {
    for (int i = 0; i < kSlots; ++i) {
        if (g_used[i].load()) unlink(g_pending[i]);
    }
    // Restoring the default action and raising again ends the process as the signal would have
    // ended it without this handler.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

int Remember(const std::string& path) {
    static const bool installed = [] {
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction current;
            // A signal the caller ignores stays ignored.
            if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
                continue;
            std::signal(signal, RemovePendingAndDie);
        }
        return true;
    }();
    (void)installed;
    // A name too long for a slot, or a ninth file while eight are pending, gets -1: the handler
    // will not remove it, though the destructor still does.
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        if (g_used[i].load()) continue;
        std::memcpy(g_pending[i], path.c_str(), path.size() + 1);
        g_used[i].store(true);
        return i;
    }
    return -1;
}

void Forget(int slot) {
    if (slot >= 0) g_used[slot].store(false);
}

// Holds off the signals the handler serves while a temporary file is made
// and remembered, so none can end the process between the two and leave
// the file behind; a signal that came meanwhile is delivered afterwards.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal);
        pthread_sigmask(SIG_BLOCK, &held, &m_previous);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t m_previous;
};

mode_t CreationMode() {
    // umask can be read only by setting it, so it is set to 0 and put back at once; a mask of 022
    // gives 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

AtomicFile::AtomicFile(std::string path) : m_path(std::move(path)) {
    const std::string name = BaseName(m_path);
    if (name.empty() || name == "." || name == "..") {
        throw InputError("output " + Quoted(m_path) + " names no file");
    }
    struct stat existing;
    if (stat(m_path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        throw InputError("output " + Quoted(m_path) + " is a folder");
    }
    std::string pattern = Folder(m_path) + "/." + name + ".partial-XXXXXX";
    // Held until the constructor returns, so a signal arriving between mkstemp and Remember waits
    // until the name is in a slot.
    const SignalsHeld held;
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    m_descriptor = mkstemp(buffer.data());
    if (m_descriptor < 0) {
        throw InputError("cannot write " + Quoted(m_path) + ": " + std::strerror(errno));
    }
    m_temporary = buffer.data();
    m_slot = Remember(m_temporary);
}

AtomicFile::~AtomicFile() {
    if (m_descriptor >= 0) close(m_descriptor);
    if (!m_committed) unlink(m_temporary.c_str());
    Forget(m_slot);
}

int AtomicFile::ReleaseDescriptor() {
    const int descriptor = m_descriptor;
    m_descriptor = -1;
    return descriptor;
}

void AtomicFile::Commit() {
    if (m_descriptor >= 0) {
        const int failed = close(m_descriptor);
        m_descriptor = -1;
        if (failed != 0) {
            throw CommandError(kExitFailed,
                               "writing " + Quoted(m_path) + " failed: " + std::strerror(errno));
        }
    }
    // mkstemp creates the file with mode 0600; this widens it to what a plainly created file would
    // get.
    chmod(m_temporary.c_str(), CreationMode());
    if (std::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
        throw CommandError(kExitFailed, "cannot move the finished file to " + Quoted(m_path) +
                                            ": " + std::strerror(errno));
    }
    m_committed = true;
    // Setting the slot to -1 keeps the destructor's Forget from freeing a slot that another
    // AtomicFile may have taken since.
    Forget(m_slot);
    m_slot = -1;
}

}  // namespace tools
