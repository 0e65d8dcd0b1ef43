#include "tools/modhost/StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "tools/modhost/Command.h"

namespace tools {

void GuardStandardStreams() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor: this one, as those below it are open.
        const int held = open("/dev/null", O_RDONLY);
        if (held >= 0 && held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
}

int FinishStandardOutput(const std::string& command, int status) {
    errno = 0;
    std::cout.flush();
    if (std::cout) return status;
    // A write that failed earlier left the stream failed and errno stale;
    // flushing the C stream again meets the error once more.
    if (errno == 0) std::fflush(stdout);
    const int error = errno;
    std::cerr << "modhost" << (command.empty() ? "" : " ") << command
              << ": writing standard output failed";
    if (error != 0) std::cerr << ": " << std::strerror(error);
    std::cerr << '\n';
    return status == kExitOk ? kExitFailed : status;
}

}  // namespace tools
