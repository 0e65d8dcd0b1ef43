// Checks of what a module says about itself: its texts, its pin
// descriptions, and its answers to requests it must refuse.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "host/EntryCall.h"
#include "host/PinModel.h"
#include "host/Plugin.h"
#include "host/Text.h"
#include "host/TextEncoding.h"
#include "se_sdk/PinCodes.h"
#include "validate/Check.h"
#include "validate/Rig.h"

namespace validate {
namespace {

// A text longer than this fails TextProblem before any of its characters is looked at.
constexpr std::size_t kLongestText = 65536;
// Fill byte for a record the module must not write into: IsUntouched demands that every byte still
// holds it.
constexpr unsigned char kUntouched = 0xA5;  // a record the module must leave alone

// Empty when a module's text, its `bytes` read as `decoded`, is fit to show
// to people: UTF-8 or else Windows-1252, without control characters (line
// feeds allowed where `lines`); else what is wrong.
std::string TextProblem(const std::string& bytes, const host::DecodedText& decoded, bool lines) {
    // Length is tested first: a well-formed name of 70000 bytes fails here.
    if (bytes.size() > kLongestText) return "is longer than 64 KiB";
    std::ostringstream why;
    // When no encoding fits, `offendingByte` indexes the byte that broke it, and the message shows
    // it in hex.
    if (decoded.encoding == host::TextEncoding::Invalid) {
        const auto byte = static_cast<unsigned char>(bytes[decoded.offendingByte]);
        why << "is neither UTF-8 nor Windows-1252: byte " << decoded.offendingByte << " (0x"
            << std::hex << std::uppercase << static_cast<int>(byte)
            << ") has no character in Windows-1252";
        return why.str();
    }
    // Both encodings write these as the one byte, which no other character holds.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // Every byte below 0x20 fails, and so does 0x7F; a line feed (0x0A) passes only when
        // `lines` is set. So "a\nb" passes as the about text but fails as a name.
        if ((c < 0x20 && !(lines && c == '\n')) || c == 0x7F) {
            why << "holds the control character " << static_cast<int>(c) << " at byte " << i;
            return why.str();
        }
    }
    // An empty result is what callers take as "fit to show".
    return {};
}

// How a text read as Windows-1252 was read, for the warning.
std::string Windows1252Note(const std::string& what, const std::string& bytes,
                            const host::DecodedText& decoded) {
    // The one byte at the decoder's `offendingByte` is decoded on its own and quoted with its
    // offset, so a reader sees which character the Windows-1252 reading produced there.
    const std::size_t at = decoded.offendingByte;
    return what + " is not UTF-8; read as Windows-1252 (\"" +
           host::DecodeText(bytes.substr(at, 1)).text + "\" at byte " + std::to_string(at) + ")";
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// With every byte of the record set to the fill byte, a write to any field shows up in
// IsUntouched, even a write of a zero.
se_sdk::PinInfo UntouchedPinInfo() {
    se_sdk::PinInfo info;
    std::memset(&info, kUntouched, sizeof info);
    return info;
}

bool IsUntouched(const void* record, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(record);
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != kUntouched) return false;
    }
    return true;
}

// Two null texts count as the same; a null text and a non-null one never do.
bool SameText(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return std::strcmp(a, b) == 0;
}

// One pin description as the module answers it, with its variable as an
// offset from the instance's record (the same in every instance).
struct AnsweredPin {
    // True when SEMOD_GET_PIN_INFO answered non-zero.
    bool answered = false;
    se_sdk::PinInfo info{};
    // Left at 0 for a null variable; Difference tests nullness on its own, so a null variable
    // cannot pass for one at offset 0.
    std::ptrdiff_t variableOffset = 0;
};

// The record is zeroed first, so fields the module leaves unset compare equal between two asks.
// Storing the variable as an offset from the instance's record makes two instances comparable:
// their addresses differ, but the offsets must not.
AnsweredPin AskPin(host::Instance& instance, std::int32_t index) {
    AnsweredPin pin;
    std::memset(&pin.info, 0, sizeof pin.info);
    pin.answered = instance.Dispatch(se_sdk::SEMOD_GET_PIN_INFO, index, 0, &pin.info) != 0;
    if (pin.info.variable != nullptr) {
        pin.variableOffset = static_cast<const char*>(pin.info.variable) -
                             static_cast<const char*>(instance.record());
    }
    return pin;
}

// Empty when the two answers for pin `index` agree; else how they differ.
std::string Difference(const AnsweredPin& a, const AnsweredPin& b, std::int32_t index,
                       const char* when) {
    std::ostringstream why;
    why << "pin " << index << " is described differently " << when << ": ";
    // The tests run in a fixed order, and only the first kind of difference is reported. For
    // example, a pin that one instance answers and the other refuses reports just that, whatever
    // its fields hold.
    if (a.answered != b.answered) {
        why << "answered " << a.answered << ", then " << b.answered;
    } else if (a.info.direction != b.info.direction || a.info.datatype != b.info.datatype ||
               a.info.flags != b.info.flags) {
        why << "direction, datatype or flags changed";
    } else if (!SameText(a.info.name, b.info.name) ||
               !SameText(a.info.default_text, b.info.default_text) ||
               !SameText(a.info.extra_text, b.info.extra_text)) {
        why << "its texts changed";
    } else if ((a.info.variable == nullptr) != (b.info.variable == nullptr) ||
               a.variableOffset != b.variableOffset) {
        why << "its variable moved within the instance";
    } else {
        return {};
    }
    return why.str();
}

// A text as the module answered it: its bytes, or nothing for a null pointer.
using Answer = std::optional<std::string>;

// A null pointer becomes nullopt, which differs from an empty string, so SameBytes tells a module
// that answers null from one that answers "".
Answer Bytes(const char* text) { return text != nullptr ? Answer(text) : std::nullopt; }

// The module's texts as one request answers them, copied while the instance
// that answered (generation 1) is alive, and where they lay.
struct ModuleTexts {
    Answer name;
    Answer id;
    Answer about;
    // The name, identifier and about pointers exactly as answered; they are only compared, never
    // read.
    const void* addresses[3] = {};

    bool SameBytes(const ModuleTexts& other) const {
        return name == other.name && id == other.id && about == other.about;
    }
    bool SameAddresses(const ModuleTexts& other) const {
        return std::equal(std::begin(addresses), std::end(addresses), other.addresses);
    }
};

// The texts of the module as a fresh call answers them.
bool AskModuleTexts(const CheckContext& context, ModuleTexts* texts) {
    se_sdk::ModuleInfo info;
    std::memset(&info, 0, sizeof info);
    const host::Entries& entries = context.plugin().entries();
    std::unique_ptr<host::Instance> instance;
    if (context.generation() == host::Generation::Two) {
        if (host::CallEntry(false, entries.getModuleProperties, context.moduleIndex(), &info) ==
            0) {
            return false;
        }
    } else {
        instance = context.plugin().CreateInstance(context.ModuleOptions());
        if (instance == nullptr ||
            instance->Dispatch(se_sdk::SEMOD_GET_MODULE_PROPERTIES, 0, 0, &info) == 0) {
            return false;
        }
    }
    *texts = {
        Bytes(info.name), Bytes(info.id), Bytes(info.about), {info.name, info.id, info.about}};
    // By this point the bytes are copied; the generation 1 instance is released when the function
    // returns.
    return true;
}

CheckResult CheckTexts(CheckContext& context) {
    const host::ModuleDescription& description = context.description();
    // The module's own bytes are judged: the description holds them decoded.
    context.NextStep();
    // This first answer is the one judged, and later rounds must give the same bytes as it does.
    ModuleTexts answered;
    if (!AskModuleTexts(context, &answered)) {
        return context.Fail("the module refused to give its texts on a later request");
    }
    // A separate instance answers every pin description. It is released once the raw bytes are
    // copied into `texts`, before any text is judged.
    std::unique_ptr<host::Instance> instance =
        context.plugin().CreateInstance(context.ModuleOptions());
    if (instance == nullptr) return context.Fail("the module could not be created");

    // `described` refers to the decoded text the description holds, `lines` allows line feeds, and
    // `required` forbids an empty text.
    struct Text {
        std::string what;
        Answer bytes;
        const std::string& described;
        bool lines;
        bool required;
    };
    // The module's three texts come first, then three for each pin in pin order. The first
    // failure, and the Windows-1252 text named in full, follow that order.
    std::vector<Text> texts = {{"the name", answered.name, description.name, false, true},
                               {"the identifier", answered.id, description.id, false, true},
                               {"the about text", answered.about, description.about, true, false}};
    for (const host::PinDescription& pin : description.pins) {
        const AnsweredPin raw = AskPin(*instance, pin.index);
        const std::string which = "pin " + std::to_string(pin.index);
        if (!raw.answered) {
            return context.Fail(which + " is not described on a later request");
        }
        texts.push_back({which + "'s name", Bytes(raw.info.name), pin.name, false, true});
        texts.push_back({which + "'s default text", Bytes(raw.info.default_text), pin.defaultText,
                         false, false});
        texts.push_back(
            {which + "'s extra text", Bytes(raw.info.extra_text), pin.extraText, false, false});
    }
    instance.reset();

    std::vector<std::string> warnings;
    std::vector<std::string> windows1252;
    for (const Text& text : texts) {
        context.NextStep();
        // Emptiness is judged on the described text, while a null answer is judged as empty bytes
        // on the next line.
        if (text.required && text.described.empty()) return context.Fail(text.what + " is empty");
        const std::string bytes = text.bytes.value_or("");
        const host::DecodedText decoded = host::DecodeText(bytes);
        // Decoding the fresh bytes must give exactly the text the description holds; any
        // difference means the module answered otherwise than when it was first described.
        if (decoded.text != text.described) {
            return context.Fail(text.what + " changed between requests");
        }
        const std::string problem = TextProblem(bytes, decoded, text.lines);
        if (!problem.empty()) return context.Fail(text.what + " " + problem);
        // Only the first Windows-1252 text gets a full note with its byte; later ones are only
        // named. If pins 0 and 2 have such names, the warning gives pin 0's byte and ends "; so
        // are pin 2's name".
        if (decoded.encoding == host::TextEncoding::Windows1252) {
            if (windows1252.empty()) warnings.push_back(Windows1252Note(text.what, bytes, decoded));
            windows1252.push_back(text.what);
        }
    }
    // `warnings.back()` is still that first note, since nothing else has been added to `warnings`
    // yet.
    if (windows1252.size() > 1) {
        std::string others;
        for (std::size_t i = 1; i < windows1252.size(); ++i) {
            others += (i > 1 ? ", " : "") + windows1252[i];
        }
        warnings.back() += "; so are " + others;
    }

    // The texts are constants of the library: every answer gives the same.
    ModuleTexts first;
    ModuleTexts again;
    // Each round makes two fresh requests, so strictness 3 gives 4 rounds and 8 requests. Their
    // bytes must equal the first answer, while their addresses need only match each other.
    for (std::int32_t round = 0; round < 1 + context.strictness(); ++round) {
        context.NextStep();
        if (!AskModuleTexts(context, &first) || !AskModuleTexts(context, &again)) {
            return context.Fail("the module refused to give its texts on a later request");
        }
        if (!first.SameBytes(answered) || !again.SameBytes(answered)) {
            return context.Fail("the module's texts changed between requests");
        }
        if (!first.SameAddresses(again)) {
            warnings.push_back(
                "the module's texts lie at other addresses on every request: a host that keeps "
                "them after closing an instance may read released memory");
            // The address warning is given once, and no further rounds are run after it.
            break;
        }
    }
    // All warnings become one message, joined by "; also, ".
    if (!warnings.empty()) {
        std::string message;
        for (const std::string& warning : warnings) {
            message += (message.empty() ? "" : "; also, ") + warning;
        }
        return context.Warn(message);
    }
    std::ostringstream summary;
    summary << Quoted(description.name) << ", " << Quoted(description.id) << ", "
            << description.pins.size() << " pins";
    return context.Pass(summary.str());
}

CheckResult CheckPins(CheckContext& context) {
    const host::ModuleDescription& description = context.description();
    const host::PinModel& roles = context.roles();
    const bool second = context.generation() == host::Generation::Two;
    // This fails only for a module that has pins, no audio output and no pin that counts as an
    // output; a module without pins passes it.
    if (roles.audioOutputs().empty() && roles.count() > 0 &&
        std::none_of(roles.pins().begin(), roles.pins().end(),
                     [](const host::Pin& role) { return role.output(); })) {
        return context.Fail("no pin is an output");
    }
    for (const host::PinDescription& pin : description.pins) {
        context.NextStep();
        const std::string which = "pin " + std::to_string(pin.index) + " " + Quoted(pin.name);
        if (pin.direction != se_sdk::DIRECTION_IN && pin.direction != se_sdk::DIRECTION_OUT &&
            pin.direction != se_sdk::DIRECTION_PARAMETER) {
            return context.Fail(which + " has the unknown direction " +
                                std::to_string(pin.direction));
        }
        // Generation 2 accepts datatypes up to DATATYPE_WORD32B; generation 1 accepts them up to
        // 7.
        const std::int32_t highest = second ? se_sdk::DATATYPE_WORD32B : 7;
        if (pin.datatype < 0 || pin.datatype > highest) {
            return context.Fail(which + " has the unknown datatype " +
                                std::to_string(pin.datatype));
        }
        // A list whose extra text parses to no choices fails. Its default is checked against the
        // choices only when the pin declares a default text.
        if (pin.datatype == se_sdk::DATATYPE_LIST) {
            const std::vector<host::Choice> choices = host::ParseChoices(pin.extraText);
            if (choices.empty()) {
                return context.Fail(which + " is a list whose extra text " + Quoted(pin.extraText) +
                                    " lists no choices");
            }
            if (pin.hasDefaultText && !host::ChoiceNamed(choices, pin.defaultText)) {
                return context.Fail(which + "'s default " + Quoted(pin.defaultText) +
                                    " is not one of its choices");
            }
        }
        // An audio pin's default text must parse as a number; a pin without a default text is not
        // tested.
        if (pin.datatype == se_sdk::DATATYPE_AUDIO && pin.hasDefaultText &&
            !host::ParseNumber(pin.defaultText)) {
            return context.Fail(which + "'s default " + Quoted(pin.defaultText) +
                                " is not a number of volts");
        }
    }

    // Asked again, on another instance and after open, every pin reads the
    // same; no two pins share a variable.
    const auto count = static_cast<std::int32_t>(description.pins.size());
    // Each of the `strictness` rounds uses two fresh rigs, so strictness 0 skips the comparison
    // entirely.
    for (std::int32_t round = 0; round < context.strictness(); ++round) {
        context.NextStep();
        std::unique_ptr<Rig> a = Rig::Create(context);
        std::unique_ptr<Rig> b = Rig::Create(context);
        if (a == nullptr || b == nullptr) return context.Fail("the module could not be created");
        std::vector<AnsweredPin> before;
        // The index runs one past the last pin. Difference fails if only one instance answers that
        // extra index; the test below fails if both do.
        for (std::int32_t index = 0; index <= count; ++index) {
            before.push_back(AskPin(a->instance(), index));
            const std::string differs = Difference(before.back(), AskPin(b->instance(), index),
                                                   index, "by another instance");
            if (!differs.empty()) return context.Fail(differs);
        }
        if (before.back().answered) {
            return context.Fail("pin " + std::to_string(count) +
                                " is described on a later request but was not at first");
        }
        // After opening `a`, every answer, including the refusal of the extra index, must equal
        // what `a` gave before open.
        a->Start();
        for (std::int32_t index = 0; index <= count; ++index) {
            const std::string differs =
                Difference(before[static_cast<std::size_t>(index)], AskPin(a->instance(), index),
                           index, "after open");
            if (!differs.empty()) return context.Fail(differs);
        }
        // Each pair is compared once, using the addresses `a` gave before open. Null variables are
        // skipped, and the extra index at `count` is left out.
        for (std::int32_t i = 0; i < count; ++i) {
            for (std::int32_t k = i + 1; k < count; ++k) {
                const void* variable = before[static_cast<std::size_t>(i)].info.variable;
                if (variable != nullptr &&
                    variable == before[static_cast<std::size_t>(k)].info.variable) {
                    return context.Fail("pins " + std::to_string(i) + " and " + std::to_string(k) +
                                        " are bound to the same variable");
                }
            }
        }
    }
    std::ostringstream summary;
    // Outputs are counted as all pins minus the inputs.
    summary << roles.inputs().size() << " inputs (" << roles.audioInputs().size() << " audio, "
            << roles.lists().size() << " lists), " << roles.count() - roles.inputs().size()
            << " outputs";
    const std::string signals = host::QuotedSignalNames(roles);
    if (!signals.empty()) summary << "; signals: " << signals;
    return context.Pass(summary.str());
}

// The width the host writes into a pin's variable, for the overlap message. Only the audio label
// takes its byte count from VariableBytes; the other labels are fixed text.
std::string DatatypeWidth(std::int32_t datatype) {
    const std::int32_t bytes = host::VariableBytes(datatype);
    switch (datatype) {
        case se_sdk::DATATYPE_AUDIO:
            return "a buffer address, " + std::to_string(bytes) + " bytes";
        case se_sdk::DATATYPE_LIST:
            return "a list value, 2 bytes";
        case se_sdk::DATATYPE_SWITCH:
            return "a switch, 1 byte";
        default:
            return "a 32-bit value, 4 bytes";
    }
}

// Where each pin's default lies against the range it declares; empty when
// within it (or when it declares none).
std::string DefaultOutsideRange(const host::Pin& role) {
    std::ostringstream text;
    if (role.kind == host::ValueKind::Audio && role.range &&
        (role.defaultVolts < role.range->low || role.defaultVolts > role.range->high)) {
        text << "its default " << role.defaultVolts << " V lies outside its range "
             << role.range->low << " to " << role.range->high << " V";
    } else if (role.kind == host::ValueKind::Integer && role.wordRange &&
               (role.defaultWord < role.wordRange->low || role.defaultWord > role.wordRange->high)) {
        text << "its default " << role.defaultWord << " lies outside its range "
             << role.wordRange->low << " to " << role.wordRange->high;
    } else if (role.kind == host::ValueKind::Switch && role.defaultWord != 0 &&
               role.defaultWord != 1) {
        text << "its default " << role.defaultWord << " is neither off (0) nor on (1)";
    }
    return text.str();
}

CheckResult CheckPinVariables(CheckContext& context) {
    const host::PinModel& roles = context.roles();
    for (const host::Pin& role : roles.pins()) {
        // Only inputs are tested, and the first input whose default lies outside its range ends
        // the check.
        if (!role.input()) continue;
        const std::string outside = DefaultOutsideRange(role);
        if (outside.empty()) continue;
        return context.Fail("input pin " + std::to_string(role.hostIndex) + " " +
                            Quoted(role.name) + ": " + outside +
                            "; a host that keeps values in range starts it elsewhere than the "
                            "module expects");
    }
    context.NextStep();
    std::unique_ptr<Rig> rig = Rig::Create(context);
    if (rig == nullptr) return context.Fail("the module could not be created");
    // Each variable as the bytes written into it, in address order.
    struct Span {
        std::uintptr_t begin = 0, end = 0;
        const host::PinDescription* pin = nullptr;
    };
    std::vector<Span> spans;
    for (const host::PinDescription& pin : rig->instance().pins()) {
        const std::int32_t bytes = host::VariableBytes(pin.datatype);
        // A pin is left out when it has no variable, when the host writes no bytes for its
        // datatype, or when it has no host index.
        if (pin.variable == nullptr || bytes == 0 || pin.hostIndex < 0) continue;
        const auto begin = reinterpret_cast<std::uintptr_t>(pin.variable);
        spans.push_back({begin, begin + static_cast<std::uintptr_t>(bytes), &pin});
    }
    // Once the spans are sorted by start, any overlap also shows between neighbours. If span i
    // overlaps a later span j, then span i+1 starts inside span i, so testing neighbours alone is
    // enough.
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.begin < b.begin; });
    for (std::size_t k = 1; k < spans.size(); ++k) {
        const Span& a = spans[k - 1];
        const Span& b = spans[k];
        if (b.begin >= a.end) continue;
        // Worked example: pin a at 100 with 4 bytes, pin b at 102 with 4 bytes. Then b.begin -
        // a.begin = 2, a.end - a.begin - 1 = 3 and a.end - b.begin - 1 = 1, so bytes 2 to 3 of a
        // are bytes 0 to 1 of b.
        std::ostringstream text;
        text << "pin " << a.pin->index << " " << Quoted(a.pin->name) << " ("
             << DatatypeWidth(a.pin->datatype) << ") and pin " << b.pin->index << " "
             << Quoted(b.pin->name) << " (" << DatatypeWidth(b.pin->datatype)
             << ") overlap: bytes " << b.begin - a.begin << " to " << a.end - a.begin - 1
             << " of pin " << a.pin->index << "'s variable are bytes 0 to "
             << a.end - b.begin - 1 << " of pin " << b.pin->index
             << "'s, so every change of either overwrites the other";
        return context.Fail(text.str());
    }
    // The count is the number of spans tested, not the number of pins.
    return context.Pass(std::to_string(spans.size()) + " variables apart, every default in range");
}

CheckResult CheckRefusals(CheckContext& context) {
    std::unique_ptr<Rig> rig = Rig::Create(context);
    if (rig == nullptr) return context.Fail("the module could not be created");
    host::Instance& instance = rig->instance();
    const auto count = static_cast<std::int32_t>(context.description().pins.size());
    // Fixed indices: negatives, the first index past the last pin, the next ones after it, and the
    // ends of the int range.
    std::vector<std::int32_t> badIndices = {-1,           -2,      count,   count + 1,
                                            count + 1000, INT_MIN, INT_MAX, INT_MIN + 1};
    // Random extra indices, drawn from the context's generator so that a seed reproduces them.
    // Scaled(4) gives 4 at strictness 1 and 4·10·14/5 = 112 at strictness 10. A coin picks whether
    // each comes from `count` upward or from the negatives.
    for (std::int32_t i = 0; i < context.Scaled(4); ++i) {
        badIndices.push_back(context.random().OneIn(2) ? context.random().Between(count, INT_MAX)
                                                       : context.random().Between(INT_MIN, -1));
    }
    // The first round runs before open and the second after the Start at the end of the first
    // round.
    for (std::int32_t round = 0; round < 2; ++round) {
        for (const std::int32_t index : badIndices) {
            context.NextStep();
            se_sdk::PinInfo info = UntouchedPinInfo();
            const se_sdk::HostWord answer =
                instance.Dispatch(se_sdk::SEMOD_GET_PIN_INFO, index, 0, &info);
            if (answer != 0) {
                return context.Fail("SEMOD_GET_PIN_INFO for the pin " + std::to_string(index) +
                                    ", which does not exist, answered " + std::to_string(answer));
            }
            // Even an answer of 0 fails if any byte of the filled record changed.
            if (!IsUntouched(&info, sizeof info)) {
                return context.Fail("SEMOD_GET_PIN_INFO for the pin " + std::to_string(index) +
                                    ", which does not exist, wrote into the record");
            }
        }
        for (std::int32_t index = 0; index < count; ++index) {
            context.NextStep();
            // The call passes no record, for indices that do exist, and must still answer 0.
            const se_sdk::HostWord answer = instance.Dispatch(se_sdk::SEMOD_GET_PIN_INFO, index);
            if (answer != 0) {
                return context.Fail("SEMOD_GET_PIN_INFO for pin " + std::to_string(index) +
                                    " without a record answered " + std::to_string(answer));
            }
        }
        rig->Start();  // the same again once open
    }

    context.NextStep();
    const host::Entries& entries = context.plugin().entries();
    // Opcodes tried on every generation; each generation then adds its own below.
    std::vector<std::int32_t> unknownOpcodes = {-1, INT_MIN, INT_MAX, 14, 99, 1000};
    if (context.generation() == host::Generation::One) {
        unknownOpcodes.push_back(se_sdk::SEMOD_HOST_COMMAND);
        unknownOpcodes.push_back(se_sdk::SEMOD_GET_PROCESS_INFO);
        if (instance.Dispatch(se_sdk::SEMOD_GET_MODULE_PROPERTIES) != 0) {
            return context.Fail("SEMOD_GET_MODULE_PROPERTIES without a record did not answer 0");
        }
        // The queue's state is read before and after SEMOD_ADD_EVENT is sent without an event
        // record; any change in it fails.
        const se_sdk::HostWord empty = instance.Dispatch(se_sdk::SEMOD_QUEUE_EMPTY);
        instance.Dispatch(se_sdk::SEMOD_ADD_EVENT);
        if (instance.Dispatch(se_sdk::SEMOD_QUEUE_EMPTY) != empty) {
            return context.Fail("SEMOD_ADD_EVENT without an event record queued something");
        }
    } else {
        for (const std::int32_t opcode : {4, 5, 7, 9, 10, 11}) unknownOpcodes.push_back(opcode);
        // The indices past the library's modules, and the negative ones.
        const std::int32_t modules = context.plugin().ModuleCount();
        // `modules` is the first index past the library's last module.
        for (const std::int32_t index : {modules, -1, modules + 1, INT_MIN, INT_MAX}) {
            context.NextStep();
            se_sdk::ModuleInfo info;
            std::memset(&info, kUntouched, sizeof info);
            if (host::CallEntry(false, entries.getModuleProperties, index, &info) != 0) {
                return context.Fail("getModuleProperties for module " + std::to_string(index) +
                                    ", which does not exist, answered a module");
            }
            // Only the bytes before `version` must keep the fill byte; the fields from `version`
            // onward are not tested.
            if (!IsUntouched(&info, offsetof(se_sdk::ModuleInfo, version))) {
                return context.Fail("getModuleProperties for module " + std::to_string(index) +
                                    ", which does not exist, wrote texts");
            }
        }
        context.NextStep();
        if (host::CallEntry(false, entries.getModuleProperties, context.moduleIndex(),
                            static_cast<se_sdk::ModuleInfo*>(nullptr)) != 0) {
            return context.Fail("getModuleProperties without a record did not answer 0");
        }
        const std::int32_t module = context.moduleIndex();
        // Pairs of module index and kind: the first two ask for kind 1 of a module that does not
        // exist, and the others ask for kinds other than 1.
        const std::int32_t badMakes[][2] = {{modules, 1},     {-1, 1},      {module, 0},
                                            {module, 2},      {module, -1}, {INT_MAX, 1},
                                            {module, INT_MIN}};
        for (const auto& make : badMakes) {
            context.NextStep();
            se_sdk2::ModuleRecord* record =
                host::CallEntry(false, entries.makeModule, make[0], make[1],
                                host::Plugin::Callback(), se_sdk::HostWord{0});
            // A record that was made is closed through its own dispatcher before the check fails,
            // so the instance does not outlive the check.
            if (record != nullptr) {
                record->dispatcher(record, se_sdk::SEMOD_CLOSE, 0, 0, nullptr, 0.0f);
                return context.Fail("makeModule for module " + std::to_string(make[0]) +
                                    " of kind " + std::to_string(make[1]) + " created an instance");
            }
        }
    }
    // Every unknown opcode gets a module record filled with the fill byte; it must answer 0 and
    // change no byte of it.
    for (const std::int32_t opcode : unknownOpcodes) {
        context.NextStep();
        se_sdk::ModuleInfo info;
        std::memset(&info, kUntouched, sizeof info);
        const se_sdk::HostWord answer = instance.Dispatch(opcode, 0, 0, &info);
        if (answer != 0 || !IsUntouched(&info, sizeof info)) {
            return context.Fail("the unknown opcode " + std::to_string(opcode) + " answered " +
                                std::to_string(answer) + " or wrote into the record it was given");
        }
    }
    // The count is the step reached at the end, which includes the steps that opened each group.
    return context.Pass(std::to_string(context.step()) + " refusals");
}

}  // namespace

// Appends the four checks in this order; each first field is the stable name a run reports for
// that check.
void AddDescriptionChecks(std::vector<CheckInfo>& checks) {
    checks.push_back(
        {"description-texts",
         "The module's name, identifier and about text, and every pin's name, default text and "
         "extra text, are without control characters (the about text may hold line feeds) and "
         "read whole as well-formed UTF-8 or else as Windows-1252, the code page of the Windows "
         "host: a text that is not UTF-8 is a warning, naming the first byte read as "
         "Windows-1252; one holding a byte Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, "
         "0x90, 0x9D) fails. The name, the identifier and every pin name are not empty. Asked "
         "again, through a fresh instance or the export, the texts are the same bytes, at the "
         "same addresses: they are constants of the library.",
         &CheckTexts});
    checks.push_back(
        {"description-pins",
         "Every pin has a known direction and datatype; a list pin's extra text lists its "
         "choices and its default is one of them; an audio pin's default is a number of volts; at "
         "least one pin is an output. A second instance, and the same instance after open, "
         "describe every pin the same, with its variable at the same place in the instance, and "
         "refuse the index after the last; no two pins share a variable.",
         &CheckPins});
    checks.push_back(
        {"description-pin-variables",
         "Every input's default lies within the range it declares (an audio pin's volts, an "
         "integer's whole numbers, a switch's off and on), and no two pins' variables overlap by "
         "the bytes the host writes into each: a buffer address for an audio pin, the low 16 "
         "bits for a list, one byte for a switch, 4 bytes for a 32-bit value (host-held values "
         "are written by nobody). A failure names both pins and the bytes they share.",
         &CheckPinVariables});
    checks.push_back(
        {"description-refusals",
         "Requests the module must refuse answer 0 and leave the host's record alone: pin "
         "descriptions for negative and too large indices (before and after open), pin and module "
         "descriptions without a record, an event without a record, and opcodes the frame "
         "generation does not have. Generation 2 also refuses to describe or make a module past "
         "the library's last (the first index getModuleProperties refuses) or of a negative "
         "index, to make one of any kind but 1, and to describe into no record.",
         &CheckRefusals});
}

}  // namespace validate
