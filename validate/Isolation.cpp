/*
 * Turns a check request into text that a freshly started child can rebuild, and a check's outcome
 * into text that the parent reads back, then runs a check body in a child through RunInChild.
 * Requests are length-prefixed fields, so any bytes survive. Outcomes are figures on separate
 * lines followed by the free-form message, which must come last because it is read to the end of
 * the text. When the child times out, ends abnormally or answers unreadably, RunIsolated builds a
 * failed outcome from the child's ending and its last reported step.
 */
#include "validate/Isolation.h"

#include <exception>
#include <sstream>
#include <string>

namespace validate {
namespace {

// Each field as its length, a line feed and its bytes: paths and names may
// hold any character.
void PutField(std::ostringstream& out, const std::string& field) {
    out << field.size() << '\n' << field;
}

bool GetField(std::istringstream& in, std::string* field) {
    std::size_t size = 0;
    // The count must be followed at once by a line feed, or decoding fails; "3\nabc" gives a size
    // of 3 and then reads "abc".
    if (!(in >> size) || in.get() != '\n') return false;
    field->assign(size, '\0');
    // A text that ends before size bytes fails the read, and the field is left partly filled.
    return static_cast<bool>(in.read(field->data(), static_cast<std::streamsize>(size)));
}

}  // namespace

std::string EncodeRequest(const CheckRequest& request) {
    std::ostringstream out;
    PutField(out, request.pluginPath);
    PutField(out, std::to_string(request.module));
    PutField(out, request.check);
    PutField(out, std::to_string(request.strictness));
    PutField(out, std::to_string(request.seed));
    // A dash means no signal list, which is not the same as an empty list: that is encoded as "0"
    // with no names after it.
    PutField(out, request.signals ? std::to_string(request.signals->size()) : "-");
    if (request.signals) {
        for (const std::string& name : *request.signals) PutField(out, name);
    }
    return out.str();
}

bool DecodeRequest(const std::string& text, CheckRequest* request) {
    std::istringstream in(text);
    std::string module, strictness, seed, signals;
    if (!GetField(in, &request->pluginPath) || !GetField(in, &module) ||
        !GetField(in, &request->check) || !GetField(in, &strictness) || !GetField(in, &seed) ||
        !GetField(in, &signals)) {
        return false;
    }
    try {
        // stoi and stoull throw on text that is not a number or is out of range, and the catch
        // turns that into false; fields already assigned to *request stay changed.
        request->module = std::stoi(module);
        request->strictness = std::stoi(strictness);
        request->seed = std::stoull(seed);
        request->signals.reset();
        if (signals != "-") {
            // Makes that many empty names and fills them in order from the following fields; a
            // count larger than the fields left fails at the first missing one.
            request->signals.emplace(std::stoul(signals));
            for (std::string& name : *request->signals) {
                if (!GetField(in, &name)) return false;
            }
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

std::string EncodeOutcome(const CheckOutcome& outcome) {
    std::ostringstream text;
    // Seventeen significant digits let a floating figure read back with full double precision.
    text.precision(17);
    // Seven values, each ending in a line feed, then the message with no terminator, so the
    // message may hold line feeds of its own.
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

namespace {

bool Deserialize(const std::string& text, CheckOutcome* outcome) {
    std::istringstream in(text);
    std::int32_t status = 0;
    if (!(in >> status >> outcome->result.step >> outcome->figures.instances >>
          outcome->figures.blocks >> outcome->figures.events >> outcome->figures.samples >>
          outcome->figures.audioSeconds)) {
        return false;
    }
    outcome->result.status = static_cast<CheckStatus>(status);
    // operator>> leaves the line feed that follows audioSeconds in the stream, and skipping it
    // keeps it out of the message.
    in.get();  // the line feed before the message
    std::ostringstream message;
    message << in.rdbuf();
    outcome->result.message = message.str();
    return true;
}

}  // namespace

bool CanIsolate() { return CanRunInChild(); }

CheckOutcome RunIsolated(const std::function<CheckOutcome(CheckProgress*)>& body,
                         std::int32_t timeoutSeconds, const CheckRequest* request) {
    ChildJob job;
    if (request != nullptr) {
        job.name = kCheckJob;
        job.request = EncodeRequest(*request);
    }
    // The body runs in the child, and its outcome comes back as EncodeOutcome text; the job is
    // passed only when there is a request.
    const ChildOutcome child =
        RunInChild([&body](ChildProgress* progress) { return EncodeOutcome(body(progress)); },
                   timeoutSeconds, request != nullptr ? &job : nullptr);
    CheckOutcome outcome;
    // A finished child whose answer parses is returned as it is; Deserialize may have partly
    // filled outcome, so it is reset.
    if (child.finished && Deserialize(child.answer, &outcome)) return outcome;
    outcome = CheckOutcome();
    outcome.result.status = CheckStatus::Failed;
    // A timeout is tested first, then an unreadable answer; any other ending is blamed on the
    // module, with child.ending completing the sentence.
    outcome.result.message = child.timedOut   ? "the check " + child.ending
                             : child.finished ? "the check's answer could not be read"
                                              : "the module " + child.ending;
    outcome.result.step = child.step;
    return outcome;
}

}  // namespace validate
