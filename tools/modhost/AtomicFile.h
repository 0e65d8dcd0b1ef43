// A file that appears at its path only when it is complete: it is written
// under a temporary name in the same folder and renamed into place by
// Commit(). Until then, and whenever Commit() is never reached, the path is
// untouched and the temporary file is removed: by the destructor, or by a
// handler of SIGINT, SIGTERM and SIGHUP that the first AtomicFile installs.
//
// Replacing a file keeps to what the file allows, as careful tools do: a
// file the user could not write is refused; a symbolic link is written
// through to the file it names (the link stays); the replaced file's
// permissions (and, for root, its owner) carry over to the new one.
//
// The temporary name is ".NAME.partial-PID-XXXXXX". A process killed outright
// (SIGKILL, a crash) cannot remove it; the next AtomicFile for NAME removes
// those whose process no longer runs and tells of them in leftovers().
//
// On Windows (AtomicFileWindows.cpp) the same, within what that system has:
// Ctrl+C and a closed console remove the temporary file, a read-only file is
// refused, and links are replaced rather than followed.
#pragma once

#include <string>
#include <vector>

namespace tools {

class AtomicFile {
public:
    // Creates the temporary file; throws an input error naming the file or
    // the folder when either refuses (missing, not writable, a folder).
    explicit AtomicFile(std::string path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The path as given, and the file it names once symbolic links are followed.
    const std::string& path() const { return m_path; }
    const std::string& target() const { return m_target; }
    const std::string& temporaryPath() const { return m_temporary; }
    // Temporary files of earlier runs that were removed, for a notice.
    const std::vector<std::string>& leftovers() const { return m_leftovers; }
    // The open temporary file; -1 once released or committed.
    int descriptor() const { return m_descriptor; }
    // Hands the descriptor to a writer that closes it itself.
    int ReleaseDescriptor();
    // Moves the finished file into place, with the permissions of the file it
    // replaces or those a newly created file would have had; throws on failure.
    void Commit();

private:
    std::string m_path;
    std::string m_target;
    std::string m_temporary;
    std::vector<std::string> m_leftovers;
    int m_descriptor = -1;
    bool m_committed = false;
    bool m_replaces = false;  // a file was at the target when the temporary was made
    unsigned m_mode = 0;      // its permission bits
    long m_owner = -1, m_group = -1;
    int m_slot = -1;  // in the interrupt handler's list
};

// Removes the temporary files of every AtomicFile not yet committed; safe in
// a signal handler, for handlers that end the process.
void RemovePendingFiles();

}  // namespace tools
