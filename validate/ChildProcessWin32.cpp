// Children on Windows, which cannot fork: the program starts itself again
// with the name of a registered job and three inherited handles (a shared
// mapping that holds the progress and the request, the pipe the answer goes
// to). The child's exit code tells how it ended: an unhandled exception ends
// it with the exception's code.
#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <vector>

#include "validate/ChildProcess.h"

namespace validate {
namespace {

constexpr char kChildFlag[] = "--validate-child";
// A finished child writes one byte before its answer, so an answer that is
// empty is told apart from none.
constexpr char kAnswerMark = '!';
// Stack kept for the handler of a stack overflow on the thread that overflowed.
constexpr ULONG kStackGuarantee = 64 * 1024;

bool g_registered = false;

// The mapping: the progress, then the request's length and bytes.
struct SharedHead {
    ChildProgress progress;
    std::uint32_t requestSize;
    // A signal the C runtime raised in the child (abort's SIGABRT), which
    // ends it with a plain exit status: the parent names the signal instead.
    std::int32_t signal;
};

SharedHead* g_head = nullptr;

void EndWithSignal(int signal) {
    if (g_head != nullptr) g_head->signal = signal;
    TerminateProcess(GetCurrentProcess(), 3);
}

struct ExceptionName {
    DWORD code;
    const char* name;
};

const ExceptionName kExceptionNames[] = {
    {0xC0000005, "access violation"},
    {0xC0000006, "in-page error"},
    {0xC0000008, "invalid handle"},
    {0xC000001D, "illegal instruction"},
    {0xC0000025, "noncontinuable exception"},
    {0xC0000026, "invalid disposition"},
    {0xC000008C, "array bounds exceeded"},
    {0xC000008D, "floating-point denormal operand"},
    {0xC000008E, "floating-point divide by zero"},
    {0xC000008F, "floating-point inexact result"},
    {0xC0000090, "floating-point invalid operation"},
    {0xC0000091, "floating-point overflow"},
    {0xC0000092, "floating-point stack check"},
    {0xC0000093, "floating-point underflow"},
    {0xC0000094, "integer divide by zero"},
    {0xC0000095, "integer overflow"},
    {0xC0000096, "privileged instruction"},
    {0xC00000FD, "stack overflow"},
    {0xC0000374, "heap corruption"},
    {0xC0000409, "stack buffer overrun"},
    {0x80000002, "datatype misalignment"},
    {0x80000003, "breakpoint"},
    {0x80000004, "single step"},
};

const char* ExceptionNameOf(DWORD code) {
    for (const ExceptionName& known : kExceptionNames) {
        if (known.code == code) return known.name;
    }
    return nullptr;
}

// Ends the child with the exception's code, before the system would offer a
// debugger (wine starts one) or a dialog.
LONG WINAPI EndWithException(EXCEPTION_POINTERS* exception) {
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

void WriteAll(HANDLE pipe, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        DWORD written = 0;
        if (!WriteFile(pipe, data, static_cast<DWORD>(left), &written, nullptr) || written == 0) {
            return;
        }
        data += written;
        left -= written;
    }
}

// Moves what the pipe holds into `text`; false once the writer has gone
// and nothing is left.
bool Drain(HANDLE pipe, std::string* text, bool wait) {
    char chunk[4096];
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
        if (available == 0 && !wait) return true;
        DWORD got = 0;
        const DWORD want = available > 0 && available < sizeof chunk ? available : sizeof chunk;
        if (!ReadFile(pipe, chunk, want, &got, nullptr)) return false;
        text->append(chunk, got);
    }
}

HANDLE HandleFrom(const char* text) {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::strtoull(text, nullptr, 10)));
}

std::string HandleText(HANDLE handle) {
    return std::to_string(reinterpret_cast<std::uintptr_t>(handle));
}

[[noreturn]] void RunChild(const char* jobName, HANDLE mapping, HANDLE answer) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(&EndWithException);
    ULONG guarantee = kStackGuarantee;
    SetThreadStackGuarantee(&guarantee);
    auto* head = static_cast<SharedHead*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    g_head = head;
    std::signal(SIGABRT, &EndWithSignal);
    const ChildJobRun run = FindChildJob(jobName);
    if (head == nullptr || run == nullptr) {
        std::fprintf(stderr, "validate: this program has no child job \"%s\"\n", jobName);
        TerminateProcess(GetCurrentProcess(), 2);
    }
    const std::string request(reinterpret_cast<const char*>(head + 1), head->requestSize);
    std::string text;
    try {
        text = kAnswerMark + run(request, &head->progress);
    } catch (...) {
        std::fflush(nullptr);
        TerminateProcess(GetCurrentProcess(), 3);
    }
    WriteAll(answer, text);
    CloseHandle(answer);
    std::fflush(nullptr);
    // As _exit after a fork: the module's state is not torn down.
    TerminateProcess(GetCurrentProcess(), 0);
    for (;;) {
    }
}

// Quotes one argument as the C runtime splits a command line.
std::string Quoted(const std::string& argument) {
    std::string quoted = "\"";
    std::size_t slashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        quoted.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
        slashes = 0;
        quoted += c;
    }
    quoted.append(2 * slashes, '\\');
    return quoted + '"';
}

std::string Ending(DWORD code) {
    std::ostringstream ending;
    const char* name = ExceptionNameOf(code);
    if (name != nullptr || (code & 0xC0000000u) == 0xC0000000u) {
        ending << "ended the process with exception 0x" << std::hex << std::uppercase
               << std::setw(8) << std::setfill('0') << code << std::dec << " ("
               << (name != nullptr ? name : "unknown exception") << ")";
    } else {
        ending << "ended the process with exit status " << code;
    }
    return ending.str();
}

}  // namespace

void RunChildIfAsked(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], kChildFlag) == 0) {
        RunChild(argv[2], HandleFrom(argv[3]), HandleFrom(argv[4]));
    }
    g_registered = true;
}

bool CanRunInChild() { return g_registered; }

ChildOutcome RunInChild(const std::function<std::string(ChildProgress*)>& work,
                        std::int32_t timeoutSeconds, const ChildJob* job) {
    if (!g_registered || job == nullptr || job->name == nullptr) return RunHere(work);
    char program[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    if (length == 0 || length >= sizeof program) return RunHere(work);

    SECURITY_ATTRIBUTES inherited = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const DWORD size = static_cast<DWORD>(sizeof(SharedHead) + job->request.size());
    HANDLE mapping =
        CreateFileMappingA(INVALID_HANDLE_VALUE, &inherited, PAGE_READWRITE, 0, size, nullptr);
    if (mapping == nullptr) return RunHere(work);
    auto* head = static_cast<SharedHead*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    if (head == nullptr || !CreatePipe(&reader, &writer, &inherited, 1 << 16)) {
        if (head != nullptr) UnmapViewOfFile(head);
        CloseHandle(mapping);
        return RunHere(work);
    }
    // Only the child's end crosses.
    SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
    head->progress = ChildProgress();
    head->requestSize = static_cast<std::uint32_t>(job->request.size());
    head->signal = 0;
    std::memcpy(head + 1, job->request.data(), job->request.size());

    std::string command = Quoted(std::string(program, length)) + ' ' + kChildFlag + ' ' +
                          Quoted(job->name) + ' ' + HandleText(mapping) + ' ' + HandleText(writer);
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child = {};
    std::fflush(nullptr);
    const BOOL started = CreateProcessA(program, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &child);
    CloseHandle(writer);
    if (!started) {
        CloseHandle(reader);
        UnmapViewOfFile(head);
        CloseHandle(mapping);
        return RunHere(work);
    }
    CloseHandle(child.hThread);

    // The answer is read while the child runs, so a long one cannot fill the
    // pipe and stall it.
    const ULONGLONG deadline =
        timeoutSeconds > 0 ? GetTickCount64() + 1000ull * static_cast<ULONGLONG>(timeoutSeconds)
                           : 0;
    std::string text;
    bool timedOut = false;
    for (;;) {
        Drain(reader, &text, false);
        if (WaitForSingleObject(child.hProcess, 10) == WAIT_OBJECT_0) break;
        if (deadline != 0 && GetTickCount64() >= deadline) {
            TerminateProcess(child.hProcess, 1);
            WaitForSingleObject(child.hProcess, INFINITE);
            timedOut = true;
            break;
        }
    }
    if (!timedOut) Drain(reader, &text, true);
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hProcess);
    CloseHandle(reader);

    ChildOutcome outcome;
    outcome.step = head->progress.step;
    const std::int32_t signal = head->signal;
    UnmapViewOfFile(head);
    CloseHandle(mapping);
    if (!timedOut && code == 0 && !text.empty() && text[0] == kAnswerMark) {
        outcome.finished = true;
        outcome.answer = text.substr(1);
        return outcome;
    }
    if (timedOut) {
        outcome.timedOut = true;
        outcome.ending = "did not finish within " + std::to_string(timeoutSeconds) + " s";
    } else if (signal == SIGABRT) {
        outcome.ending = "ended the process with signal " + std::to_string(signal) + " (SIGABRT)";
    } else {
        outcome.ending = Ending(code);
    }
    return outcome;
}

}  // namespace validate
