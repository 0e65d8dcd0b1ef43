// What modhost asks of the operating system beyond standard C++: file and
// process facts, the terminal, and running a helper program. One
// implementation per system (PlatformPosix.cpp, PlatformWindows.cpp), chosen
// by the build; the rest of modhost is the same code everywhere.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tools::platform {

// Between the folders of MODHOST_PATH: ':' on POSIX, ';' on Windows.
char PathListSeparator();
// A plug-in library's file name ending: ".so" or ".dll".
const char* ModuleSuffix();
// The folders searched last for modules by name: the system's own.
std::vector<std::string> SystemModuleFolders();
// Whether `path` names a place rather than a module: it holds a folder
// separator ('/', and '\\' or a drive on Windows).
bool LooksLikePath(const std::string& path);

bool IsFile(const std::string& path);  // exists and is no folder
bool IsFolder(const std::string& path);
// The names in `folder` ("." and ".." left out); empty when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder);

// Removes the file; false when it could not.
bool RemoveFile(const std::string& path);

// Writes all of `bytes` to an open descriptor; false when that failed.
bool WriteAll(int descriptor, const std::string& bytes);

long ProcessId();
// Whether a process of that number still runs (one we may not signal counts).
bool ProcessRuns(long pid);
// The running program, absolute with '/' between folders on POSIX; empty
// when unknown.
std::string ExecutablePath();

bool StandardErrorIsTerminal();
// Broken pipes and file size limits fail the write instead of ending the
// process, and standard descriptors that were closed are held open on the
// null device, so no file modhost opens takes their place.
void GuardStandardStreams();

// `program` found on the PATH as an executable file, or empty.
std::string FindProgram(const std::string& program);
// A new empty folder under the temporary folder; throws std::runtime_error.
std::string MakeScratchFolder(const std::string& prefix);
// Removes `files` and then `folder`, ignoring what is already gone.
void RemoveScratch(const std::string& folder, const std::vector<std::string>& files);
// Runs `program` with `arguments`, standard input and output on the null
// device and standard error into `errorsPath`; answers its exit status (-1
// when a signal ended it), or nothing when it could not be started.
std::optional<int> RunQuietly(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& errorsPath);

}  // namespace tools::platform
