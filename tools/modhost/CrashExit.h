// render, response and validate --in-process run the plug-in's code in
// modhost's own process: a module that faults or aborts there would end
// modhost by the signal, leaving a temporary file and no exit status of the
// table. Once this is armed, such a crash removes the temporary files, says
// "modhost COMMAND: the module crashed the process (signal N, NAME)...", and
// ends the process with `status`. On Windows a crash is an exception, and
// the message names it instead: "(exception 0xC0000005, access violation)".
//
// Child processes forked later (probes, isolated checks) still end by the
// signal: their parents report it.
#pragma once

#include <string>

namespace tools {

void ExitOnCrash(const std::string& command, int status);

// The same where the plug-in runs in this process before a command arms
// ExitOnCrash: loading and describing it on a system without child
// processes. The message is "modhost: <what> crashed the process (...)".
void ExitOnCrashWhile(const std::string& what, int status);

// What both of them arm, one for each system (CrashExitPosix.cpp,
// CrashExitWindows.cpp): `lead` begins the message.
void ArmCrashExit(const std::string& lead, int status);

}  // namespace tools
