/*
 * Arms a crash exit on Windows for plug-in code running in modhost's own process. An unhandled
 * processor exception goes to OnException, and a signal the C runtime raises goes to OnSignal.
 * Both build a message from the lead that ArmCrashExit stored and pass it to Leave. Leave removes
 * the pending temporary files, writes the message to standard error and terminates the process
 * with the stored status. ArmCrashExit must run before the plug-in's code for either handler to be
 * in place, and a later call replaces the lead and status.
 */
#include <windows.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/modhost/AtomicFile.h"
#include "tools/modhost/CrashExit.h"

namespace tools {
namespace {

struct CrashCode {
    DWORD code;
    const char* name;
};

constexpr CrashCode kCrashCodes[] = {
    {EXCEPTION_ACCESS_VIOLATION, "access violation"},
    {EXCEPTION_STACK_OVERFLOW, "stack overflow"},
    {EXCEPTION_ILLEGAL_INSTRUCTION, "illegal instruction"},
    {EXCEPTION_PRIV_INSTRUCTION, "privileged instruction"},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, "integer division by zero"},
    {EXCEPTION_FLT_DIVIDE_BY_ZERO, "floating-point division by zero"},
    {EXCEPTION_FLT_INVALID_OPERATION, "invalid floating-point operation"},
    {EXCEPTION_IN_PAGE_ERROR, "page error"},
    {EXCEPTION_DATATYPE_MISALIGNMENT, "misaligned data"},
};

// Built when armed: the handlers only read them.
std::string g_lead;
int g_status = 0;

void Leave(const std::string& message) {
    RemovePendingFiles();
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), message.data(), static_cast<DWORD>(message.size()),
              &written, nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(g_status));
}

LONG WINAPI OnException(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    char hex[16];
    // The code is printed as eight upper-case hex digits, as in 0xC0000005, and a code missing
    // from kCrashCodes keeps the plain name "exception".
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
    std::string name = "exception";
    for (const CrashCode& known : kCrashCodes) {
        if (known.code == code) name = known.name;
    }
    Leave(g_lead + " (exception " + hex + ", " + name + ") while it ran in it\n");
    return EXCEPTION_CONTINUE_SEARCH;
}

// What the C runtime raises itself (abort, raise) rather than the processor.
struct CrashSignal {
    int number;
    const char* name;
};

constexpr CrashSignal kCrashSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGILL, "SIGILL"}, {SIGFPE, "SIGFPE"}, {SIGABRT, "SIGABRT"}};

// Only signals listed in kCrashSignals end the process, and any other signal passed here returns
// without output.
extern "C" void OnSignal(int signal) {
    for (const CrashSignal& crash : kCrashSignals) {
        if (crash.number != signal) continue;
        Leave(g_lead + " (signal " + std::to_string(signal) + ", " + crash.name +
              ") while it ran in it\n");
    }
}

}  // namespace

void ArmCrashExit(const std::string& lead, int status) {
    g_status = status;
    g_lead = lead;
    // No error box waits for a click: the process ends with the status.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(OnException);
    for (const CrashSignal& crash : kCrashSignals) std::signal(crash.number, OnSignal);
}

}  // namespace tools
