// Children on POSIX: a fork runs the caller's closure; an alarm ends one
// that runs too long.
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <sstream>

#include "validate/ChildProcess.h"

namespace validate {
namespace {

// A finished child writes one byte before its answer, so an answer that is
// empty is told apart from none.
constexpr char kAnswerMark = '!';

// Sends all of `text` to `fd`, moving past partial writes and retrying a write that a signal
// interrupted. Any other error, or a write of zero bytes, stops it without a word, so the parent
// then reads a shorter answer and judges it by the mark alone.
void WriteAll(int fd, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = write(fd, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

// Collects everything until end of file and retries reads that a signal interrupted. A read error
// also ends the loop and returns what came so far. The parent reads before it waits, so a long
// answer cannot fill the pipe and stall the child.
std::string ReadAll(int fd) {
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got > 0) {
            text.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            return text;
        }
    }
}

}  // namespace

// A fork runs the caller's closure itself, so no process is ever started as a child job here.
void RunChildIfAsked(int, char**) {}

bool CanRunInChild() { return true; }

ChildOutcome RunInChild(const std::function<std::string(ChildProgress*)>& work,
                        std::int32_t timeoutSeconds, const ChildJob*) {
    // The progress lives in an anonymous shared mapping, so steps the child marks stay readable
    // after it dies. If the mapping or the pipe cannot be made, the work runs in this process.
    void* shared = mmap(nullptr, sizeof(ChildProgress), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    int fds[2];
    if (shared == MAP_FAILED || pipe(fds) != 0) {
        if (shared != MAP_FAILED) munmap(shared, sizeof(ChildProgress));
        return RunHere(work);
    }
    auto* progress = new (shared) ChildProgress();
    // Flushing before the fork keeps output already buffered from being written a second time by
    // the child's copy.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // SIGALRM's default action ends the child; the parent below reports that as a timeout.
        if (timeoutSeconds > 0) alarm(static_cast<unsigned>(timeoutSeconds));
        std::string answer;
        try {
            answer = work(progress);
        } catch (...) {
            std::fflush(nullptr);
            _exit(3);
        }
        WriteAll(fds[1], kAnswerMark + answer);
        close(fds[1]);
        std::fflush(nullptr);
        _exit(0);
    }
    // Closing this end here means ReadAll sees end of file as soon as the child's copy closes or
    // the child dies.
    close(fds[1]);
    if (child < 0) {
        close(fds[0]);
        munmap(shared, sizeof(ChildProgress));
        return RunHere(work);
    }
    const std::string text = ReadAll(fds[0]);
    close(fds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ChildOutcome outcome;
    // The step is read before the mapping is released.
    outcome.step = progress->step;
    munmap(shared, sizeof(ChildProgress));
    // Only exit status 0 together with the leading mark counts as finished. For example, "!ok"
    // gives the answer "ok", and "!" alone gives an empty answer.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !text.empty() && text[0] == kAnswerMark) {
        outcome.finished = true;
        outcome.answer = text.substr(1);
        return outcome;
    }
    std::ostringstream ending;
    // SIGALRM counts as a timeout only when this call set an alarm; otherwise it is named like any
    // other signal.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM && timeoutSeconds > 0) {
        outcome.timedOut = true;
        ending << "did not finish within " << timeoutSeconds << " s";
    } else if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        ending << "ended the process with signal " << signal << " (" << strsignal(signal) << ")";
    } else {
        ending << "ended the process with exit status "
               << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    outcome.ending = ending.str();
    return outcome;
}

}  // namespace validate
