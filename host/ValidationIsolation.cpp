/*
 * Runs a check body in a forked child, so that a module that crashes, exits or hangs ends only the
 * child. The child sends its outcome back as text through a pipe. The step it reached sits in an
 * anonymous shared mapping, which the parent reads when the child dies without a readable outcome.
 * On Windows, or when the mapping, the pipe or the fork fails, the body runs in the calling
 * process.
 */
#include "host/ValidationIsolation.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <sstream>
#include <string>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#endif

namespace host {

#if defined(_WIN32)

bool CanIsolate() { return false; }

CheckOutcome RunIsolated(const std::function<CheckOutcome(CheckProgress*)>& body, std::int32_t) {
    CheckProgress progress;
    return body(&progress);
}

#else

namespace {

// Six numbers, one per line, then the message last, so the message may itself hold line feeds.
std::string Serialize(const CheckOutcome& outcome) {
    std::ostringstream text;
    text << static_cast<std::int32_t>(outcome.result.status) << '\n'
         << outcome.result.step << '\n'
         << outcome.figures.instances << '\n'
         << outcome.figures.blocks << '\n'
         << outcome.figures.events << '\n'
         << outcome.figures.samples << '\n'
         << outcome.result.message;
    return text.str();
}

bool Deserialize(const std::string& text, CheckOutcome* outcome) {
    std::istringstream in(text);
    std::int32_t status = 0;
    if (!(in >> status >> outcome->result.step >> outcome->figures.instances >>
          outcome->figures.blocks >> outcome->figures.events >> outcome->figures.samples)) {
        return false;
    }
    outcome->result.status = static_cast<CheckStatus>(status);
    // Only the one line feed is skipped; everything after it, line feeds included, is the message.
    in.get();  // the line feed before the message
    std::ostringstream message;
    message << in.rdbuf();
    outcome->result.message = message.str();
    return true;
}

void WriteAll(int fd, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = write(fd, data, left);
        // A failed or empty write stops here; the parent then gets short text, and Deserialize or
        // the exit checks report it.
        if (written <= 0) return;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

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

bool CanIsolate() { return true; }

CheckOutcome RunIsolated(const std::function<CheckOutcome(CheckProgress*)>& body,
                         std::int32_t timeoutSeconds) {
    void* shared = mmap(nullptr, sizeof(CheckProgress), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    int fds[2];
    if (shared == MAP_FAILED || pipe(fds) != 0) {
        if (shared != MAP_FAILED) munmap(shared, sizeof(CheckProgress));
        CheckProgress progress;
        return body(&progress);
    }
    // The progress object is built in the shared pages, so the child's writes stay visible to the
    // parent after fork.
    auto* progress = new (shared) CheckProgress();
    // Buffered output is flushed before fork, so that the child's copy of the buffers does not
    // print it a second time.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // SIGALRM's default action kills the child, which the parent reports as a timeout.
        if (timeoutSeconds > 0) alarm(static_cast<unsigned>(timeoutSeconds));
        CheckOutcome outcome;
        try {
            outcome = body(progress);
        } catch (...) {
            outcome.result.status = CheckStatus::Failed;
            outcome.result.message = "the check stopped on an unexpected exception";
        }
        WriteAll(fds[1], Serialize(outcome));
        close(fds[1]);
        std::fflush(nullptr);
        // _exit leaves the parent's copied atexit handlers and static destructors unrun.
        _exit(0);
    }
    close(fds[1]);
    CheckOutcome outcome;
    if (child < 0) {
        close(fds[0]);
        CheckProgress here;
        outcome = body(&here);
        munmap(shared, sizeof(CheckProgress));
        return outcome;
    }
    // The pipe is drained before waitpid, so a child writing more than the pipe holds is not left
    // blocked.
    const std::string text = ReadAll(fds[0]);
    close(fds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const bool exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!exited || !Deserialize(text, &outcome)) {
        std::ostringstream message;
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
            message << "the check did not finish within " << timeoutSeconds << " s";
        } else if (WIFSIGNALED(status)) {
            const int signal = WTERMSIG(status);
            message << "the module ended the process with signal " << signal << " ("
                    << strsignal(signal) << ")";
        } else {
            message << "the module ended the process with exit status "
                    << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        }
        outcome = CheckOutcome();
        outcome.result.status = CheckStatus::Failed;
        outcome.result.message = message.str();
        // The step the child last wrote into shared memory shows where it stopped.
        outcome.result.step = progress->step;
    }
    munmap(shared, sizeof(CheckProgress));
    return outcome;
}

#endif

}  // namespace host
