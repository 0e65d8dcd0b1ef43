/*
 * Answers Platform.h's questions with Win32 and C runtime calls: file attributes, FindFirstFile
 * listings, process handles, and CreateProcess with inherited handles to run a helper. Handle
 * closes each kernel handle when it leaves scope, so early returns in ProcessRuns and RunQuietly
 * leak nothing. QuotedArgument builds a command line that the child's C runtime splits back into
 * the same arguments. No state is kept between calls, apart from GuardStandardStreams's changes to
 * the process's descriptors and the mode of standard output.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "host/Text.h"
#include "tools/modhost/Platform.h"

namespace tools::platform {
namespace {

// A handle closed when it goes.
class Handle {
public:
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle() {
        if (valid()) CloseHandle(m_handle);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // Win32 calls mark failure with either NULL (OpenProcess) or INVALID_HANDLE_VALUE
    // (CreateFileA), so both count as no handle, and neither is closed.
    bool valid() const { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

DWORD Attributes(const std::string& path) { return GetFileAttributesA(path.c_str()); }

// One command-line argument as the C runtime splits them again.
std::string QuotedArgument(const std::string& argument) {
    // A non-empty argument with no space, tab or quote is passed as is. An empty one becomes "" so
    // that it is not lost.
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes matter only before a quote: 2n+1 of them give n backslashes and a literal
        // quote. Example: a\"b (one backslash, then a quote) comes out as "a\\\"b", with three
        // backslashes before the quote.
        if (c == '"') backslashes = backslashes * 2 + 1;
        quoted.append(backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

}  // namespace

char PathListSeparator() { return ';'; }

const char* ModuleSuffix() { return ".dll"; }

// Windows has no system folder of such modules: they lie beside modhost.exe.
std::vector<std::string> SystemModuleFolders() { return {}; }

bool LooksLikePath(const std::string& path) {
    // A ':' as the second character counts as a drive even without a separator, as in C:file.
    return path.find_first_of("/\\") != std::string::npos || (path.size() >= 2 && path[1] == ':');
}

bool IsFile(const std::string& path) {
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    // FindFirstFileA already returns the first entry, hence the do-while.
    const HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

bool RemoveFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

bool WriteAll(int descriptor, const std::string& bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // _write takes an unsigned count and returns an int, so at most 1 GiB goes per call to
        // keep the result positive.
        const unsigned chunk = static_cast<unsigned>(left < (1u << 30) ? left : (1u << 30));
        const int written = _write(descriptor, data, chunk);
        if (written <= 0) return false;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

long ProcessId() { return static_cast<long>(GetCurrentProcessId()); }

bool ProcessRuns(long pid) {
    if (pid <= 0) return false;
    // SYNCHRONIZE is the only right asked for, and it is enough for the wait below. Access denied
    // means the process exists but is not ours.
    const Handle process(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
    if (!process.valid()) return GetLastError() == ERROR_ACCESS_DENIED;
    // A zero-length wait that times out means the process object is not signalled, so the process
    // has not exited.
    return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

std::string ExecutablePath() {
    char buffer[MAX_PATH];
    // GetModuleFileNameA returns the buffer size when it truncated, so that case gives empty. The
    // path keeps its backslashes.
    const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    if (length == 0 || length >= sizeof buffer) return "";
    return std::string(buffer, length);
}

bool StandardErrorIsTerminal() {
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle, so standard error that is redirected or
    // piped reads as no terminal.
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void GuardStandardStreams() {
    // Windows has no signal for a broken pipe or a size limit: the write fails.
    for (int fd = 0; fd <= 2; ++fd) {
        // _get_osfhandle returns -1 for a descriptor with no open file. Going up from 0, the lower
        // numbers are already open, so NUL normally lands on this one.
        if (_get_osfhandle(fd) != -1) continue;
        const int held = _open("NUL", _O_RDONLY | _O_BINARY);
        if (held >= 0 && held != fd) {
            _dup2(held, fd);
            _close(held);
        }
    }
    // The samples, the JSON and the CSV are bytes: no CR before each LF.
    _setmode(1, _O_BINARY);
}

std::string FindProgram(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return "";
    for (const std::string& folder : host::Split(path, ';')) {
        // Unlike on POSIX, an empty PATH entry is skipped rather than read as the current folder.
        if (folder.empty()) continue;
        // Each folder tries NAME.exe, then NAME.com, then NAME as given, so "gnuplot" finds
        // gnuplot.exe.
        for (const char* suffix : {".exe", ".com", ""}) {
            const std::string candidate = folder + "\\" + program + suffix;
            if (IsFile(candidate)) return candidate;
        }
    }
    return "";
}

std::string MakeScratchFolder(const std::string& prefix) {
    char base[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof base, base);
    // The returned length leaves out the NUL and exceeds the buffer when the buffer is too small.
    // The path already ends in a backslash, so the prefix is appended directly.
    if (length == 0 || length > MAX_PATH) throw std::runtime_error("no temporary folder");
    // Names combine the process id with the tick count plus the attempt, so each retry differs.
    // Only a name clash retries, up to 100 times; any other failure falls through to the throw.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string folder = std::string(base) + prefix + "-" +
                                   std::to_string(GetCurrentProcessId()) + "-" +
                                   std::to_string(GetTickCount() + attempt);
        if (CreateDirectoryA(folder.c_str(), nullptr)) return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    throw std::runtime_error("cannot make a folder in " + std::string(base));
}

void RemoveScratch(const std::string& folder, const std::vector<std::string>& files) {
    for (const std::string& file : files) DeleteFileA(file.c_str());
    RemoveDirectoryA(folder.c_str());
}

std::optional<int> RunQuietly(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& errorsPath) {
    // Both handles are made inheritable and CreateProcessA is told to inherit, so the child can
    // use them as its standard handles.
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    const Handle null(CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0,
                                  nullptr));
    // CREATE_ALWAYS empties an earlier errors file, and FILE_SHARE_READ lets it be read while
    // still open.
    const Handle errors(CreateFileA(errorsPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!null.valid() || !errors.valid()) return std::nullopt;
    std::string line = QuotedArgument(program);
    for (const std::string& argument : arguments) line += " " + QuotedArgument(argument);
    // CreateProcessA may write into its command line, so it gets a writable copy ending in NUL.
    std::vector<char> writable(line.begin(), line.end());
    writable.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null.get();
    startup.hStdOutput = null.get();
    startup.hStdError = errors.get();
    PROCESS_INFORMATION child = {};
    // program is also passed as the application name, which is not searched for, so it must be a
    // path such as FindProgram returns.
    if (!CreateProcessA(program.c_str(), writable.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &child)) {
        return std::nullopt;
    }
    const Handle process(child.hProcess);
    // The thread handle is wrapped only so that it is closed too.
    const Handle thread(child.hThread);
    WaitForSingleObject(process.get(), INFINITE);
    DWORD status = 0;
    // Windows has no signals, so the exit code is passed on as is; the answer is -1 only when the
    // code cannot be read.
    if (!GetExitCodeProcess(process.get(), &status)) return -1;
    return static_cast<int>(status);
}

}  // namespace tools::platform
