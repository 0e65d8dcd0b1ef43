#include "tools/modhost/RunCommand.h"

#include <exception>
#include <iostream>
#include <new>

#include "tools/modhost/Command.h"
#include "tools/modhost/CommandError.h"

namespace tools {
namespace {

// Prints without building a string: after std::bad_alloc a new one may fail too.
int Fail(const std::string& name, const char* message, int status) {
    std::cerr << "modhost" << (name.empty() ? "" : " ") << name << ": " << message << '\n';
    return status;
}

}  // namespace

int RunCommand(const std::string& name, const std::function<int()>& body) {
    try {
        return body();
    } catch (const CommandError& e) {
        return Fail(name, e.what(), e.exitCode());
    } catch (const std::bad_alloc&) {
        // Running out of memory is no fault of the arguments, which were
        // checked, nor of writing: the work could not be done.
        return Fail(name, "out of memory: the work needs more than the system gives",
                    kExitModuleFailed);
    } catch (const std::exception& e) {
        // What else escapes is a failure of the work itself: arguments are
        // refused, and writing fails, as CommandErrors of their own status.
        return Fail(name, e.what(), kExitModuleFailed);
    } catch (...) {
        return Fail(name, "the work stopped on an unknown error", kExitModuleFailed);
    }
}

}  // namespace tools
