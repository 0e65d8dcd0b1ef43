// What both platforms' children share: the jobs a fresh child can run, and
// running work here where no child can be made.
#include "validate/ChildProcess.h"

#include <map>

namespace validate {
namespace {

// Built on first use: registrations run during static initialisation, in
// any order.
std::map<std::string, ChildJobRun>& Jobs() {
    static std::map<std::string, ChildJobRun> jobs;
    return jobs;
}

}  // namespace

ChildJobRegistration::ChildJobRegistration(const char* name, ChildJobRun run) {
    Jobs()[name] = run;
}

ChildJobRun FindChildJob(const std::string& name) {
    const auto found = Jobs().find(name);
    return found != Jobs().end() ? found->second : nullptr;
}

ChildOutcome RunHere(const std::function<std::string(ChildProgress*)>& work) {
    ChildProgress progress;
    ChildOutcome outcome;
    outcome.answer = work(&progress);
    outcome.finished = true;
    outcome.step = progress.step;
    return outcome;
}

}  // namespace validate
