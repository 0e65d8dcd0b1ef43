#include "tools/modhost/CrashExit.h"

#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <vector>

#include "tools/modhost/AtomicFile.h"

namespace tools {
namespace {

struct CrashSignal {
    int number;
    const char* name;
};

constexpr CrashSignal kCrashSignals[] = {{SIGSEGV, "SIGSEGV"},
                                         {SIGBUS, "SIGBUS"},
                                         {SIGILL, "SIGILL"},
                                         {SIGFPE, "SIGFPE"},
                                         {SIGABRT, "SIGABRT"}};
constexpr std::size_t kCount = sizeof kCrashSignals / sizeof kCrashSignals[0];

// Built when armed: the handler only reads them.
std::string g_messages[kCount];
int g_status = 0;
pid_t g_process = 0;

// A fault from a stack overflow needs a stack of its own to be handled on.
std::vector<char> g_stack;

extern "C" void OnCrash(int signal) {
    if (getpid() != g_process) {
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        sigaction(signal, &fallback, nullptr);
        raise(signal);  // delivered as the handler returns
        return;
    }
    RemovePendingFiles();
    for (std::size_t i = 0; i < kCount; ++i) {
        if (kCrashSignals[i].number != signal) continue;
        (void)!write(STDERR_FILENO, g_messages[i].data(), g_messages[i].size());
    }
    _exit(g_status);
}

// `lead` begins each message: "modhost render: the module crashed the process".
}  // namespace

void ArmCrashExit(const std::string& lead, int status) {
    g_status = status;
    g_process = getpid();
    for (std::size_t i = 0; i < kCount; ++i) {
        g_messages[i] = lead + " (signal " + std::to_string(kCrashSignals[i].number) + ", " +
                        kCrashSignals[i].name + ") while it ran in it\n";
    }
    if (g_stack.empty()) {
        g_stack.resize(static_cast<std::size_t>(SIGSTKSZ) * 4);
        stack_t stack = {};
        stack.ss_sp = g_stack.data();
        stack.ss_size = g_stack.size();
        sigaltstack(&stack, nullptr);
    }
    struct sigaction action = {};
    action.sa_handler = OnCrash;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const CrashSignal& crash : kCrashSignals) sigaction(crash.number, &action, nullptr);
}

}  // namespace tools
