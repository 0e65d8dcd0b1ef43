// Runs work in a child process, so that work which crashes, ends the process
// or hangs (a module's code, a loader reading a broken library) cannot end
// the caller. On POSIX the child is a fork and runs the caller's closure; on
// Windows, which cannot fork, it is the same program started again, told
// which registered job to run and the job's request as text
// (validate/ChildProcessWin32.cpp). The child answers through a pipe; the
// steps it marks go to memory shared with the caller, so a child that dies
// still tells how far it got.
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

// A job a child started afresh can run: it rebuilds the work from the
// request text alone and answers as the closure would.
using ChildJobRun = std::string (*)(const std::string& request, ChildProgress* progress);

// The same work as a closure describes, in the form a fresh child can run:
// a registered job's name and its request.
struct ChildJob {
    const char* name = nullptr;
    std::string request;
};

// Makes `run` known by `name` to every process of this program; a static
// object of a file that uses the job, so the child has it before main.
class ChildJobRegistration {
public:
    ChildJobRegistration(const char* name, ChildJobRun run);
};

// The program's main calls this first. When the process was started as a
// child it runs the job asked for, answers and ends here; otherwise it
// returns, and from then on work can run in children where it needs a fresh
// process (Windows). Where children are forks, it only returns.
void RunChildIfAsked(int argc, char** argv);

// Whether RunInChild runs work in a child here: always where children are
// forks; where they are fresh processes, once main called RunChildIfAsked.
bool CanRunInChild();

// Runs `work` in a child process that may run `timeoutSeconds` (0: no
// limit). A fresh child runs `job` instead, which must do the same work;
// without a job, or where no child can be made, runs `work` here.
ChildOutcome RunInChild(const std::function<std::string(ChildProgress*)>& work,
                        std::int32_t timeoutSeconds, const ChildJob* job = nullptr);

// For the platform's half: the job registered as `name`, or null.
ChildJobRun FindChildJob(const std::string& name);
// Runs `work` in this process, as a child that cannot be made would.
ChildOutcome RunHere(const std::function<std::string(ChildProgress*)>& work);

}  // namespace validate
