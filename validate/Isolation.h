// Runs one check in a child process where the platform allows it (POSIX
// fork, host/ChildProcess.h), so that a module that crashes, ends the
// process or hangs fails that check instead of ending the validation. The
// child reports its result and figures through a pipe and its progress
// through shared memory, so a crash still names the step it happened at.
#pragma once

#include <cstdint>
#include <functional>

#include "validate/ChildProcess.h"
#include "validate/Report.h"

namespace validate {

struct CheckOutcome {
    CheckResult result;
    Figures figures;
};

// Where a running check keeps its progress; survives the child's end.
using CheckProgress = ChildProgress;

bool CanIsolate();

// Runs `body` in a child process and answers what it answered; a child that
// ends abnormally, or runs longer than `timeoutSeconds`, gives a failed
// result at the step `progress` held. Where the platform cannot isolate,
// runs `body` here.
CheckOutcome RunIsolated(const std::function<CheckOutcome(CheckProgress*)>& body,
                         std::int32_t timeoutSeconds);

}  // namespace validate
