/*
 * Builds the crash message's lead for a command, or for a step before any command, and arms the
 * system's crash exit with the given status.
 */
#include "tools/modhost/CrashExit.h"

namespace tools {

void ExitOnCrash(const std::string& command, int status) {
    ArmCrashExit("modhost " + command + ": the module crashed the process", status);
}

void ExitOnCrashWhile(const std::string& what, int status) {
    ArmCrashExit("modhost: " + what + " crashed the process", status);
}

}  // namespace tools
