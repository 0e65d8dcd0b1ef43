// A command's refusal or failure, with the exit code it ends with. Commands
// throw it before they write anything (or while their outputs are still
// temporary files), and the command's callback prints it and exits.
#pragma once

#include <stdexcept>
#include <string>

#include "tools/modhost/Command.h"

namespace tools {

class CommandError : public std::runtime_error {
public:
    CommandError(int exitCode, const std::string& message)
        : std::runtime_error(message), m_exitCode(exitCode) {}
    int exitCode() const { return m_exitCode; }

private:
    int m_exitCode;
};

// An argument, pin value or input file that cannot be used.
inline CommandError InputError(const std::string& message) {
    return CommandError(kExitBadInput, message);
}

}  // namespace tools
