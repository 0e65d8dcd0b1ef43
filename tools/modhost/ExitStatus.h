// modhost's exit statuses: one table for every command and every kind of
// error, printed by --help and by the man page, and given in docs/modhost.md.
#pragma once

#include <array>
#include <string>

namespace tools {

enum ExitCode : int {
    kExitOk = 0,
    kExitLoadFailed = 1,        // the plug-in could not be loaded (or crashed or hung loading)
    kExitModuleFailed = 2,      // loaded, but the module could not be described or failed the work
    kExitBadInput = 3,          // usage, an argument, a pin value or an input file was refused
    kExitFailed = 4,            // writing or plotting failed; nothing left behind
    kExitValidationFailed = 5,  // validate: a check failed
};

struct ExitStatus {
    ExitCode status;
    const char* meaning;  // one sentence, unwrapped
};

inline constexpr std::array<ExitStatus, 6> kExitStatuses = {{
    {kExitOk, "done (validate: no check failed; warnings allowed)"},
    {kExitLoadFailed,
     "the plug-in cannot be loaded: missing, not readable for you (permission denied), no "
     "library, no module entries, or it crashed or hung while loading"},
    {kExitModuleFailed,
     "the module cannot be described (it refused, crashed or hung), or the work failed: no "
     "instance, a module that crashed while it ran, a response that does not settle, a "
     "non-linear module, or an unforeseen error such as running out of memory"},
    {kExitBadInput,
     "bad usage or input: an unknown command or option, a missing or refused argument, pin "
     "value or input file; nothing is written"},
    {kExitFailed,
     "writing or plotting failed, standard output included; no partial file is left (a "
     "response whose plot failed keeps its CSV)"},
    {kExitValidationFailed, "validate: a check failed"},
}};

// The table as --help prints it: "Exit status:", then a row per status
// wrapped to 80 columns.
std::string ExitStatusHelp();

}  // namespace tools
