// A file that appears at its path only when it is complete: it is written
// under a temporary name in the same folder and renamed into place by
// Commit(). Until then, and whenever Commit() is never reached, the path is
// untouched and the temporary file is removed: by the destructor, or by a
// handler of SIGINT, SIGTERM and SIGHUP that the first AtomicFile installs.
#pragma once

#include <string>

namespace tools {

class AtomicFile {
public:
    // Creates the temporary file; throws an input error when the folder
    // cannot take it (missing, not writable).
    explicit AtomicFile(std::string path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const std::string& path() const { return m_path; }
    const std::string& temporaryPath() const { return m_temporary; }
    // The open temporary file; -1 once released or committed.
    int descriptor() const { return m_descriptor; }
    // Hands the descriptor to a writer that closes it itself.
    int ReleaseDescriptor();
    // Moves the finished file into place, with the permissions a newly
    // created file would have had; throws on failure.
    void Commit();

private:
    std::string m_path;
    std::string m_temporary;
    int m_descriptor = -1;
    bool m_committed = false;
    int m_slot = -1;  // in the interrupt handler's list
};

}  // namespace tools
