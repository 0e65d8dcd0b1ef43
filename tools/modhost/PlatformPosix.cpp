/*
 * Answers Platform.h's questions with POSIX calls: stat for files and folders, readdir for
 * listings, kill and waitpid for processes, and posix_spawn to run a helper with its standard
 * streams redirected. Each function stands alone and keeps no state between calls.
 * GuardStandardStreams is the exception: it changes signal handling and descriptors for the whole
 * process. MakeScratchFolder, RunQuietly and RemoveScratch work as a sequence, as Plot.cpp uses
 * them: make a folder, run a program that writes into it, then clear it.
 */
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <stdexcept>

#include "host/Text.h"
#include "tools/modhost/Platform.h"
#include "tools/modhost/PluginSearch.h"

extern char** environ;

namespace tools::platform {

char PathListSeparator() { return ':'; }

const char* ModuleSuffix() { return ".so"; }

std::vector<std::string> SystemModuleFolders() {
    // The folders come from kSystemModulesFolders in PluginSearch.h, copied in their order, which
    // is the order PluginSearchFolders later searches them.
    return {std::begin(kSystemModulesFolders), std::end(kSystemModulesFolders)};
}

bool LooksLikePath(const std::string& path) { return path.find('/') != std::string::npos; }

bool IsFile(const std::string& path) {
    struct stat info;
    // stat follows symbolic links, so a link to a file counts as a file. Devices and pipes count
    // too, as does anything that is not a folder.
    return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool IsFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    // readdir gives names in no set order, and they are passed on unsorted.
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool WriteAll(int descriptor, const std::string& bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = write(descriptor, data, left);
        // A write broken by a signal before any byte went is retried. A return of 0 fails rather
        // than looping forever.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

long ProcessId() { return static_cast<long>(getpid()); }

bool ProcessRuns(long pid) {
    // Signal 0 only checks that the process exists, and EPERM means it exists but belongs to
    // someone else. Zero and negative numbers are refused because kill would read them as process
    // groups.
    return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

std::string ExecutablePath() {
    char buffer[PATH_MAX];
    // readlink adds no terminating NUL, so the length builds the string. A length that fills the
    // buffer may be cut short and gives empty, as does a system without /proc/self/exe.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return "";
    return std::string(buffer, static_cast<std::size_t>(length));
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void GuardStandardStreams() {
    // With these signals ignored, write returns EPIPE or EFBIG instead of the process ending.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        // Only a descriptor that fcntl reports closed (EBADF) is filled; any other fcntl failure
        // leaves it alone.
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor: this one, as those below it are open.
        const int held = open("/dev/null", O_RDONLY);
        // If open lands on another number, dup2 moves it onto the closed one and the extra
        // descriptor is closed. A failed open leaves the number closed.
        if (held >= 0 && held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
}

std::string FindProgram(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return "";
    for (const std::string& folder : host::Split(path, ':')) {
        // An empty PATH entry means the current folder, as the shell reads it.
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        struct stat info;
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return "";
}

std::string MakeScratchFolder(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp replaces the six X's in place, hence the writable copy, and it makes the folder
    // accessible only to its owner.
    if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return buffer.data();
}

void RemoveScratch(const std::string& folder, const std::vector<std::string>& files) {
    for (const std::string& file : files) unlink(file.c_str());
    rmdir(folder.c_str());
}

std::optional<int> RunQuietly(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& errorsPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Only the child's standard error goes to errorsPath, created or emptied with mode 0600; the
    // parent's own descriptors are untouched.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorsPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    // waitpid is retried when a signal interrupts it, so the child is reaped before its status is
    // read.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal gives -1; otherwise the answer is its exit status, 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tools::platform
