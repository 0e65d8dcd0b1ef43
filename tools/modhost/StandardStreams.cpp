#include "tools/modhost/StandardStreams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "tools/modhost/Command.h"
#include "tools/modhost/Platform.h"

namespace tools {

void GuardStandardStreams() { platform::GuardStandardStreams(); }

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
