// The one place where a command's failures become exit statuses: every
// command's callback runs its body here, and so does main around the parser,
// so that whatever is thrown ends modhost with a status of the exit table
// (Command.h) and one message, never with std::terminate.
#pragma once

#include <functional>
#include <string>

namespace tools {

// Runs `body`, which answers an exit status, and answers that status; or,
// when it throws, prints "modhost NAME: message" to standard error once and
// answers the status the table gives that error. An empty `name` stands for
// modhost itself ("modhost: message").
int RunCommand(const std::string& name, const std::function<int()>& body);

}  // namespace tools
