// Runs one check in a child process where the platform allows it
// (validate/ChildProcess.h), so that a module that crashes, ends the
// process or hangs fails that check instead of ending the validation. The
// child reports its result and figures through a pipe and its progress
// through shared memory, so a crash still names the step it happened at.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "validate/ChildProcess.h"
#include "validate/Report.h"

namespace validate {

struct CheckOutcome {
    CheckResult result;
    Figures figures;
};

// Where a running check keeps its progress; survives the child's end.
using CheckProgress = ChildProgress;

// What a child started afresh needs to run one check as `body` would: the
// library to load and everything of the validator's options the check reads.
struct CheckRequest {
    std::string pluginPath;
    std::int32_t module = 0;
    std::string check;
    std::int32_t strictness = 5;
    std::uint64_t seed = 1;
    std::optional<std::vector<std::string>> signals;
};

std::string EncodeRequest(const CheckRequest& request);
// False when `text` is not a request EncodeRequest wrote.
bool DecodeRequest(const std::string& text, CheckRequest* request);

// The answer a child gives for `outcome`, as RunIsolated reads it.
std::string EncodeOutcome(const CheckOutcome& outcome);

// The job a fresh child runs for a CheckRequest (registered by the validator).
constexpr char kCheckJob[] = "validate-check";

bool CanIsolate();

// Runs `body` in a child process and answers what it answered; a child that
// ends abnormally, or runs longer than `timeoutSeconds`, gives a failed
// result at the step `progress` held. A child started afresh runs
// `request` instead (null: such a child cannot run it). Where the platform
// cannot isolate, runs `body` here.
CheckOutcome RunIsolated(const std::function<CheckOutcome(CheckProgress*)>& body,
                         std::int32_t timeoutSeconds, const CheckRequest* request = nullptr);

}  // namespace validate
