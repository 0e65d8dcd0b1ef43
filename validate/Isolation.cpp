#include "validate/Isolation.h"

#include <sstream>
#include <string>

namespace validate {
namespace {

std::string Serialize(const CheckOutcome& outcome) {
    std::ostringstream text;
    text.precision(17);
    text << static_cast<std::int32_t>(outcome.result.status) << '\n'
         << outcome.result.step << '\n'
         << outcome.figures.instances << '\n'
         << outcome.figures.blocks << '\n'
         << outcome.figures.events << '\n'
         << outcome.figures.samples << '\n'
         << outcome.figures.audioSeconds << '\n'
         << outcome.result.message;
    return text.str();
}

bool Deserialize(const std::string& text, CheckOutcome* outcome) {
    std::istringstream in(text);
    std::int32_t status = 0;
    if (!(in >> status >> outcome->result.step >> outcome->figures.instances >>
          outcome->figures.blocks >> outcome->figures.events >> outcome->figures.samples >>
          outcome->figures.audioSeconds)) {
        return false;
    }
    outcome->result.status = static_cast<CheckStatus>(status);
    in.get();  // the line feed before the message
    std::ostringstream message;
    message << in.rdbuf();
    outcome->result.message = message.str();
    return true;
}

}  // namespace

bool CanIsolate() { return CanRunInChild(); }

CheckOutcome RunIsolated(const std::function<CheckOutcome(CheckProgress*)>& body,
                         std::int32_t timeoutSeconds) {
    const ChildOutcome child = RunInChild(
        [&body](ChildProgress* progress) { return Serialize(body(progress)); }, timeoutSeconds);
    CheckOutcome outcome;
    if (child.finished && Deserialize(child.answer, &outcome)) return outcome;
    outcome = CheckOutcome();
    outcome.result.status = CheckStatus::Failed;
    outcome.result.message = child.timedOut   ? "the check " + child.ending
                             : child.finished ? "the check's answer could not be read"
                                              : "the module " + child.ending;
    outcome.result.step = child.step;
    return outcome;
}

}  // namespace validate
