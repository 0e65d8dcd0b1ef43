/*
 * Writes a file under a hidden temporary name beside its path and moves it into place on Commit(),
 * with Windows calls. The constructor refuses folders and read-only files, checks the folder,
 * clears leftovers of earlier runs, then creates the temporary itself from a process-id stem and
 * six pseudo-random letters. Each pending name goes into a fixed slot table that a console control
 * handler deletes from on Ctrl+C, Ctrl+Break or a closing console. Commit() closes the descriptor
 * and moves the file over the target; the destructor deletes anything uncommitted.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/Text.h"
#include "tools/modhost/AtomicFile.h"
#include "tools/modhost/CommandError.h"
#include "tools/modhost/ParseText.h"
#include "tools/modhost/PartialLeftovers.h"
#include "tools/modhost/Platform.h"

namespace tools {
namespace {

std::size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

// Handles drives and both separators: "a\\b" gives "a", "\\x" gives "\\", "C:\\x" gives "C:\\",
// "C:x" gives "C:", and "x" gives ".".
std::string Folder(const std::string& path) {
    const auto slash = LastSeparator(path);
    if (slash == std::string::npos)
        return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
    return slash == 0 || (slash == 2 && path[1] == ':') ? path.substr(0, slash + 1)
                                                        : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const auto slash = LastSeparator(path);
    // For "C:x" the name is "x", matching Folder's "C:".
    if (slash == std::string::npos && path.size() >= 2 && path[1] == ':') return path.substr(2);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SystemError(DWORD code) {
    char text[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   text, sizeof text, nullptr);
    // System messages end with a line break, which Trim removes before the text goes into an
    // error.
    return host::Trim(text);
}

// Temporary files still open, removed by the console handler when Ctrl+C,
// Ctrl+Break or a closing console ends the process. Fixed slots, so the
// handler touches nothing but plain memory and DeleteFile.
constexpr int kSlots = 8;
char g_pending[kSlots][MAX_PATH];
std::atomic<bool> g_used[kSlots];

BOOL WINAPI RemovePendingAndGoOn(DWORD) {
    RemovePendingFiles();
    return FALSE;  // the next handler, the system's, ends the process
}

int Remember(const std::string& path) {
    static const bool installed = SetConsoleCtrlHandler(RemovePendingAndGoOn, TRUE) != 0;
    (void)installed;
    // A name too long for a slot, or a ninth pending file, gets -1 and is then deleted only by the
    // destructor.
    if (path.size() >= MAX_PATH) return -1;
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

}  // namespace

void RemovePendingFiles() {
    for (int i = 0; i < kSlots; ++i) {
        if (g_used[i].load()) DeleteFileA(g_pending[i]);
    }
}

AtomicFile::AtomicFile(std::string path) : m_path(std::move(path)) {
    const std::string given = BaseName(m_path);
    if (given.empty() || given == "." || given == "..") {
        throw InputError("output " + Quoted(m_path) + " names no file");
    }
    m_target = m_path;
    const std::string name = BaseName(m_target);
    const std::string folder = Folder(m_target);
    const DWORD existing = GetFileAttributesA(m_target.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES) {
        if ((existing & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            throw InputError("output " + Quoted(m_path) + " is a folder");
        }
        if ((existing & FILE_ATTRIBUTE_READONLY) != 0) {
            throw InputError("cannot replace " + Quoted(m_path) +
                             ": the file is read-only (not writable for you)");
        }
        m_replaces = true;
    }
    const DWORD folderAttributes = GetFileAttributesA(folder.c_str());
    if (folderAttributes == INVALID_FILE_ATTRIBUTES) {
        throw InputError("cannot write " + Quoted(m_path) + ": folder " + Quoted(folder) + ": " +
                         SystemError(GetLastError()));
    }
    if ((folderAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        throw InputError("cannot write " + Quoted(m_path) + ": " + Quoted(folder) +
                         " is no folder");
    }
    m_leftovers = RemovePartialLeftovers(folder, name);
    // The random tail is made here and the file created with CREATE_NEW, which fails when the name
    // exists, so a taken name is retried, up to 100 times.
    const std::string stem =
        folder + "/." + name + ".partial-" + std::to_string(platform::ProcessId()) + "-";
    constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned seed =
        static_cast<unsigned>(GetTickCount()) ^ static_cast<unsigned>(GetCurrentThreadId());
    // Starts as ERROR_FILE_EXISTS so that 100 collisions in a row report that error.
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && m_descriptor < 0; ++attempt) {
        std::string candidate = stem;
        for (int i = 0; i < 6; ++i) {
            // Each letter comes from bits 16 upward of the next seed, modulo the 62 letters;
            // sizeof counts the terminating null, hence the -1.
            seed = seed * 1103515245u + 12345u;
            candidate += kLetters[(seed >> 16) % (sizeof kLetters - 1)];
        }
        // Shared for deletion: a crash handler can then remove the file
        // while the writer still holds it open.
        const HANDLE file =
            CreateFileA(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            error = GetLastError();
            // Only a taken name is retried; any other failure, such as a denied access, stops the
            // loop at once.
            if (error == ERROR_FILE_EXISTS) continue;
            break;
        }
        // The C descriptor takes over the handle, so closing the descriptor later closes the
        // handle too.
        m_descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
        if (m_descriptor < 0) {
            // When the conversion fails the handle is still ours, so it is closed and the new
            // empty file deleted.
            CloseHandle(file);
            DeleteFileA(candidate.c_str());
            error = ERROR_TOO_MANY_OPEN_FILES;
            break;
        }
        m_temporary = candidate;
    }
    if (m_descriptor < 0) {
        throw InputError("cannot write " + Quoted(m_path) + " in folder " + Quoted(folder) + ": " +
                         SystemError(error));
    }
    m_slot = Remember(m_temporary);
}

AtomicFile::~AtomicFile() {
    if (m_descriptor >= 0) _close(m_descriptor);
    if (!m_committed && !m_temporary.empty()) DeleteFileA(m_temporary.c_str());
    Forget(m_slot);
}

int AtomicFile::ReleaseDescriptor() {
    const int descriptor = m_descriptor;
    m_descriptor = -1;
    return descriptor;
}

void AtomicFile::Commit() {
    if (m_descriptor >= 0) {
        const int failed = _close(m_descriptor);
        m_descriptor = -1;
        if (failed != 0) {
            throw CommandError(kExitFailed,
                               "writing " + Quoted(m_path) + " failed: " + std::strerror(errno));
        }
    }
    // MOVEFILE_REPLACE_EXISTING lets the move replace the old file; MOVEFILE_WRITE_THROUGH makes
    // the call return only after the move has been flushed to disk.
    if (!MoveFileExA(m_temporary.c_str(), m_target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        throw CommandError(kExitFailed, "cannot move the finished file to " + Quoted(m_path) +
                                            ": " + SystemError(GetLastError()));
    }
    m_committed = true;
    Forget(m_slot);
    // Setting the slot to -1 keeps the destructor's Forget from freeing a slot another AtomicFile
    // may have taken since.
    m_slot = -1;
}

}  // namespace tools
