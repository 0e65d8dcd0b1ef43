/*
 * Writes a file under a hidden temporary name beside its target and renames it into place on
 * Commit(). The constructor follows symbolic links, refuses folders, non-regular or unwritable
 * files and unusable folders, and notes the replaced file's mode, owner and group. It then clears
 * leftovers of earlier runs, creates the temporary with mkstemp while the handled signals are
 * held, and records its name in a fixed slot table that the signal handler unlinks from. Commit()
 * closes, copies ownership and permissions, renames onto the target and frees the slot; the
 * destructor removes anything uncommitted.
 */
#include <dirent.h>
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

#include "host/Text.h"
#include "tools/modhost/AtomicFile.h"
#include "tools/modhost/CommandError.h"
#include "tools/modhost/ParseText.h"
#include "tools/modhost/PartialLeftovers.h"

namespace tools {
namespace {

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
char g_pending[kSlots][PATH_MAX];
std::atomic<bool> g_used[kSlots];

extern "C" void RemovePendingAndDie(int signal) {
    RemovePendingFiles();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Installs the handler once, on the first call, then copies the name into a free slot; a name too
// long for a slot, or a ninth pending file, gets -1 and is removed only by the destructor.
int Remember(const std::string& path) {
    static const bool installed = [] {
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction current;
            // A signal the caller ignores stays ignored.
            if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
                continue;
            }
            std::signal(signal, RemovePendingAndDie);
        }
        return true;
    }();
    (void)installed;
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

// umask can be read only by setting it, so it is set to 0 and put back at once; a mask of 022
// gives 0644.
mode_t CreationMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// The file `path` names once symbolic links are followed; the last link's
// target need not exist. Throws when the links go round or too deep.
std::string FollowLinks(const std::string& path) {
    std::string current = path;
    // At most 40 hops, so a cycle of links ends in the throw below instead of looping.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info;
        // A missing file (lstat fails) or a non-link ends the walk, which is why the last target
        // need not exist.
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        std::vector<char> buffer(PATH_MAX + 1, '\0');
        // readlink writes no terminating null, so only `length` bytes are taken.
        const ssize_t length = readlink(current.c_str(), buffer.data(), PATH_MAX);
        if (length < 0) return current;
        std::string next(buffer.data(), static_cast<std::size_t>(length));
        // A relative link is resolved against the link's own folder: "/out/x" pointing to "y"
        // gives "/out/y"; in "/" the folder is dropped so the result is "/y", not "//y".
        if (next.empty() || next[0] != '/') {
            const std::string folder = Folder(current);
            next = (folder == "/" ? "" : folder) + "/" + next;
        }
        current = next;
    }
    throw InputError("output " + Quoted(path) + ": too many symbolic links");
}

}  // namespace

// Uses only the atomic flags, the fixed buffers and unlink, which POSIX lists among the calls a
// signal handler may make.
void RemovePendingFiles() {
    for (int i = 0; i < kSlots; ++i) {
        if (g_used[i].load()) unlink(g_pending[i]);
    }
}

AtomicFile::AtomicFile(std::string path) : m_path(std::move(path)) {
    const std::string given = BaseName(m_path);
    if (given.empty() || given == "." || given == "..") {
        throw InputError("output " + Quoted(m_path) + " names no file");
    }
    // Everything from here on works on the link's target, so a link at m_path survives the rename.
    m_target = FollowLinks(m_path);
    const std::string name = BaseName(m_target);
    const std::string folder = Folder(m_target);
    struct stat existing;
    if (stat(m_target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            throw InputError("output " + Quoted(m_path) + " is a folder");
        }
        if (!S_ISREG(existing.st_mode)) {
            throw InputError("output " + Quoted(m_path) +
                             " is no regular file; modhost replaces "
                             "only files");
        }
        // Refused before anything is written, since renaming over the file needs only the folder's
        // permission and would otherwise replace a file the user could not write.
        if (access(m_target.c_str(), W_OK) != 0) {
            throw InputError("cannot replace " + Quoted(m_path) + ": " + std::strerror(errno) +
                             " (the file is not writable for you)");
        }
        m_replaces = true;
        // 07777 keeps the permission bits with setuid, setgid and sticky, dropping the file-type
        // bits.
        m_mode = existing.st_mode & 07777;
        m_owner = static_cast<long>(existing.st_uid);
        m_group = static_cast<long>(existing.st_gid);
    }
    struct stat folderInfo;
    if (stat(folder.c_str(), &folderInfo) != 0) {
        throw InputError("cannot write " + Quoted(m_path) + ": folder " + Quoted(folder) + ": " +
                         std::strerror(errno));
    }
    if (!S_ISDIR(folderInfo.st_mode)) {
        throw InputError("cannot write " + Quoted(m_path) + ": " + Quoted(folder) +
                         " is no folder");
    }
    // Creating the temporary and renaming it both need write and search permission on the folder.
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        throw InputError("cannot write " + Quoted(m_path) + ": folder " + Quoted(folder) + ": " +
                         std::strerror(errno) +
                         " (the file is written beside its place and "
                         "moved there)");
    }
    m_leftovers = RemovePartialLeftovers(folder, name);
    std::string pattern = folder + "/." + name + ".partial-" +
                          std::to_string(static_cast<long>(getpid())) + "-XXXXXX";
    // Held until the constructor returns, so a signal between mkstemp and Remember is delivered
    // only once the name is in a slot.
    const SignalsHeld held;
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    m_descriptor = mkstemp(buffer.data());
    if (m_descriptor < 0) {
        throw InputError("cannot write " + Quoted(m_path) + " in folder " + Quoted(folder) + ": " +
                         std::strerror(errno));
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
    if (m_replaces) {
        // Only root can give a file away; others keep what they can.
        if (geteuid() == 0) {
            (void)!chown(m_temporary.c_str(), static_cast<uid_t>(m_owner),
                         static_cast<gid_t>(m_group));
        } else {
            (void)!chown(m_temporary.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(m_group));
        }
        // Done after chown, which may clear setuid and setgid bits, so the copied mode is the one
        // that stays.
        chmod(m_temporary.c_str(), static_cast<mode_t>(m_mode));
    } else {
        chmod(m_temporary.c_str(), CreationMode());
    }
    // Renamed onto the followed target rather than m_path, so a symbolic link at m_path keeps
    // naming the new file.
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        throw CommandError(kExitFailed, "cannot move the finished file to " + Quoted(m_path) +
                                            ": " + std::strerror(errno));
    }
    m_committed = true;
    Forget(m_slot);
    // Setting the slot to -1 keeps the destructor's Forget from freeing a slot another AtomicFile
    // may have taken since.
    m_slot = -1;
}

}  // namespace tools
