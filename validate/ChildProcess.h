// Runs work in a child process where the platform allows it (POSIX fork), so
// that work which crashes, ends the process or hangs (a module's code, a
// loader reading a broken library) cannot end the caller. The child answers
// through a pipe; the steps it marks go to memory shared with the caller, so
// a child that dies still tells how far it got.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace validate {

// What the work has marked so far; survives the child's end.
struct ChildProgress {
    std::int64_t step = 0;
};

struct ChildOutcome {
    bool finished = false;  // the work returned and its answer arrived
    std::string answer;     // what the work returned, when finished
    bool timedOut = false;  // ended for running longer than allowed
    std::string ending;     // not finished: how the child ended, for people
    std::int64_t step = 0;  // the last step the work marked
};

bool CanRunInChild();

// Runs `work` in a child process that may run `timeoutSeconds` (0: no
// limit). Where no child can be made, runs `work` here.
ChildOutcome RunInChild(const std::function<std::string(ChildProgress*)>& work,
                        std::int32_t timeoutSeconds);

}  // namespace validate
