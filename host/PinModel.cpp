/*
 * Turns the descriptions of a module's pins into Pin records, one per host pin in host order, each
 * with a role, a name, a parsed default and a range. The PinModel constructor then groups the host
 * indices into inputs, audio inputs, the main input, controls, lists and audio outputs.
 * ApplySignals can later decide which audio inputs carry signals. The free functions parse list
 * choices, ranges and defaults from the description texts and pick choices by value, by name or by
 * nearness.
 */
#include "host/PinModel.h"

#include <algorithm>

#include "host/Text.h"
#include "se_sdk/ModuleRecord.h"
#include "se_sdk/PinCodes.h"

namespace host {
namespace {

// Values outside int32 fail. For example, "3000000000" gives nullopt rather than a wrapped value.
std::optional<std::int32_t> ParseWord(const std::string& text) {
    const auto number = ParseInteger(text);
    if (!number || *number < INT32_MIN || *number > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(*number);
}

// After trimming, "on", "true", "off" and "false" match exactly, with case kept; any other text
// must be a number.
std::optional<std::int32_t> SwitchDefault(const std::string& text) {
    const std::string word = Trim(text);
    if (word == "on" || word == "true") return 1;
    if (word == "off" || word == "false") return 0;
    return ParseWord(word);
}

// Outputs are decided first. The first audio input in host order becomes the main input and later
// ones become controls; mainInputTaken carries that across calls.
PinRole RoleOf(const PinDescription& d, bool& mainInputTaken) {
    if (d.direction == se_sdk::DIRECTION_OUT) return PinRole::Output;
    if (d.datatype == se_sdk::DATATYPE_AUDIO) {
        if (mainInputTaken) return PinRole::Control;
        mainInputTaken = true;
        return PinRole::MainInput;
    }
    if (d.datatype == se_sdk::DATATYPE_LIST) return PinRole::List;
    return PinRole::Setting;
}

// A null description leaves the Pin undescribed with its default fields, named "Pin N".
Pin ReadPin(const PinDescription* d, std::int32_t hostIndex, bool& mainInputTaken) {
    Pin pin;
    pin.hostIndex = hostIndex;
    if (d != nullptr) {
        pin.described = true;
        pin.direction = d->direction;
        pin.datatype = d->datatype;
        pin.flags = d->flags;
        pin.role = RoleOf(*d, mainInputTaken);
        pin.name = Trim(d->name);
        if (d->datatype == se_sdk::DATATYPE_AUDIO) {
            // Audio defaults are read as volts. defaultRead tells whether the text parsed at all.
            const auto volts = ParseNumber(d->defaultText);
            pin.defaultRead = volts.has_value();
            pin.defaultVolts = volts.value_or(0.0);
            if (d->hasExtraText) pin.range = ParseRange(d->extraText);
        } else if (d->datatype == se_sdk::DATATYPE_LIST) {
            pin.choices = ParseChoices(d->extraText);
            const auto value = ChoiceNamed(pin.choices, d->defaultText);
            pin.defaultRead = value.has_value();
            // A default naming no choice falls back to the first choice's value, or 0 when there
            // are none. For example, choices "a,b" with default "c" give defaultRead false and
            // defaultWord 0.
            pin.defaultWord = value.value_or(pin.choices.empty() ? 0 : pin.choices.front().value);
        } else {
            const auto word = d->datatype == se_sdk::DATATYPE_SWITCH ? SwitchDefault(d->defaultText)
                                                                     : ParseWord(d->defaultText);
            pin.defaultRead = word.has_value();
            pin.defaultWord = word.value_or(0);
        }
        // Only inputs get a value kind, so outputs never get a word range either.
        if (pin.input()) pin.kind = ValueKindOf(d->datatype);
        if (pin.kind == ValueKind::Integer && d->hasExtraText) {
            pin.wordRange = ParseWordRange(d->extraText);
        }
    }
    // This also names pins whose description had an empty or all-blank name.
    if (pin.name.empty()) pin.name = "Pin " + std::to_string(hostIndex);
    return pin;
}

}  // namespace

const char* ValueKindName(ValueKind kind) {
    switch (kind) {
        case ValueKind::Audio:
            return "audio";
        case ValueKind::List:
            return "list";
        case ValueKind::Switch:
            return "switch";
        case ValueKind::Integer:
            return "integer";
        case ValueKind::None:
            break;
    }
    return "none";
}

// Audio takes the pointer size, so 4 or 8 bytes depending on the build. Unknown datatypes take 0.
std::int32_t VariableBytes(std::int32_t datatype) {
    switch (datatype) {
        case se_sdk::DATATYPE_AUDIO:
            return static_cast<std::int32_t>(sizeof(float*));
        case se_sdk::DATATYPE_LIST:
            return 2;
        case se_sdk::DATATYPE_SWITCH:
            return 1;
        case se_sdk::DATATYPE_WORD32:
        case se_sdk::DATATYPE_WORD32B:
            return 4;
        default:
            return 0;
    }
}

// Any datatype other than the three named ones counts as Integer.
ValueKind ValueKindOf(std::int32_t datatype) {
    switch (datatype) {
        case se_sdk::DATATYPE_AUDIO:
            return ValueKind::Audio;
        case se_sdk::DATATYPE_LIST:
            return ValueKind::List;
        case se_sdk::DATATYPE_SWITCH:
            return ValueKind::Switch;
        default:
            return ValueKind::Integer;
    }
}

// An undescribed pin is never audio, whatever its datatype field holds.
bool Pin::audio() const { return described && datatype == se_sdk::DATATYPE_AUDIO; }

const Choice* FindChoice(const std::vector<Choice>& choices, std::int32_t value) {
    for (const Choice& c : choices) {
        if (c.value == value) return &c;
    }
    return nullptr;
}

// Needs at least one choice, since an empty list would dereference end(). NearestChoice checks for
// that first.
std::pair<std::int32_t, std::int32_t> ValueSpan(const std::vector<Choice>& choices) {
    const auto [low, high] =
        std::minmax_element(choices.begin(), choices.end(),
                            [](const Choice& a, const Choice& b) { return a.value < b.value; });
    return {low->value, high->value};
}

// HostPinCount lets repeated pins get their own Pin entries.
PinModel::PinModel(const ModuleDescription& description)
    : PinModel(description.pins, description.HostPinCount()) {}

// mainInputTaken is shared across the whole loop, so at most one pin gets the MainInput role here.
PinModel::PinModel(const std::vector<PinDescription>& pins, std::int32_t pinCount) {
    bool mainInputTaken = false;
    for (std::int32_t p = 0; p < pinCount; ++p) {
        m_pins.push_back(ReadPin(ForHostPin(pins, p), p, mainInputTaken));
        const Pin& pin = m_pins.back();
        if (pin.input()) m_inputs.push_back(p);
        switch (pin.role) {
            case PinRole::MainInput:
                m_mainInput = p;
                m_audioInputs.push_back(p);
                break;
            case PinRole::Control:
                m_audioInputs.push_back(p);
                m_controls.push_back(p);
                break;
            case PinRole::List:
                m_lists.push_back(p);
                break;
            case PinRole::Output:
                if (pin.audio()) m_audioOutputs.push_back(p);
                break;
            case PinRole::Setting:
            case PinRole::None:
                break;
        }
    }
}

// Audio inputs whose trimmed name appears in `signals` become signals and all others become
// controls. The main input is the first signal in host order, or -1 when none matches.
// m_audioInputs itself is left unchanged.
void PinModel::ApplySignals(const std::vector<std::string>& signals) {
    m_mainInput = -1;
    m_controls.clear();
    for (const std::int32_t p : m_audioInputs) {
        Pin& pin = m_pins[static_cast<std::size_t>(p)];
        const bool signal = std::find(signals.begin(), signals.end(), pin.name) != signals.end();
        pin.role = signal ? PinRole::MainInput : PinRole::Control;
        if (!signal) m_controls.push_back(p);
        if (signal && m_mainInput < 0) m_mainInput = p;
    }
}

// Two signals "In" and "Side" give "\"In\", \"Side\"". With no signal the answer is empty.
std::string QuotedSignalNames(const PinModel& pins) {
    std::string names;
    for (const std::int32_t p : pins.audioInputs()) {
        if (pins[p].role != PinRole::MainInput) continue;
        names += (names.empty() ? "\"" : ", \"") + pins[p].name + "\"";
    }
    return names;
}

// Unnumbered entries follow the previous value, so "Off, Low=5, High" gives 0, 5 and 6. Empty
// entries are dropped but still use up a number, so "a,,b" gives a=0 and b=2. The last '=' is the
// split point. When its right side is not a number, the whole text stays the name and takes the
// next value.
std::vector<Choice> ParseChoices(const std::string& extraText) {
    std::vector<Choice> choices;
    std::int64_t next = 0;
    for (const std::string& entry : Split(extraText, ',')) {
        Choice c;
        c.text = Trim(entry);
        std::int64_t value = next;
        const auto equals = c.text.rfind('=');
        if (equals != std::string::npos) {
            if (const auto number = ParseWord(c.text.substr(equals + 1))) {
                value = *number;
                c.text = Trim(c.text.substr(0, equals));
            }
        }
        // Past the largest value the numbering wraps, as a 32-bit host counts.
        c.value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
        // For example, "x=2147483647, y" gives y the value -2147483648.
        next = static_cast<std::int64_t>(c.value) + 1;
        if (!c.text.empty()) choices.push_back(c);
    }
    return choices;
}

// A number wins only if it is one of the choice values. Otherwise the first choice whose name
// equals the trimmed text wins.
std::optional<std::int32_t> ChoiceNamed(const std::vector<Choice>& choices,
                                        const std::string& defaultText) {
    if (const auto word = ParseWord(defaultText)) {
        if (FindChoice(choices, *word) != nullptr) return *word;
    }
    const std::string trimmed = Trim(defaultText);
    for (const Choice& c : choices) {
        if (c.text == trimmed) return c.value;
    }
    return std::nullopt;
}

// Only the first two comma parts count, and they are put in order, so "10,-10" gives -10 to 10.
std::optional<VoltRange> ParseRange(const std::string& extraText) {
    const std::vector<std::string> parts = Split(extraText, ',');
    if (parts.size() < 2) return std::nullopt;
    const auto a = ParseNumber(parts[0]);
    const auto b = ParseNumber(parts[1]);
    if (!a || !b) return std::nullopt;
    return VoltRange{std::min(*a, *b), std::max(*a, *b)};
}

// Like ParseRange, but with 32-bit words. "7,3" gives 3 to 7.
std::optional<WordRange> ParseWordRange(const std::string& extraText) {
    const std::vector<std::string> parts = Split(extraText, ',');
    if (parts.size() < 2) return std::nullopt;
    const auto a = ParseWord(parts[0]);
    const auto b = ParseWord(parts[1]);
    if (!a || !b) return std::nullopt;
    return WordRange{std::min(*a, *b), std::max(*a, *b)};
}

// Empty choices give 0, and NaN gives the first choice.
std::int32_t NearestChoice(const std::vector<Choice>& choices, float value) {
    if (choices.empty()) return 0;
    std::int32_t best = choices.front().value;
    if (!(value == value)) return best;  // not a number
    // Measured from within the choices' span: far off (an infinity, 1e30),
    // every distance would round to the same and the first choice would win
    // over the nearest end.
    const auto [low, high] = ValueSpan(choices);
    const double at =
        std::clamp(static_cast<double>(value), static_cast<double>(low), static_cast<double>(high));
    double bestDistance = -1.0;
    for (const Choice& c : choices) {
        const double distance = at - static_cast<double>(c.value);
        const double magnitude = distance < 0.0 ? -distance : distance;
        // The strict < lets the earlier choice win a tie. For example, with choices 0 and 10, a
        // value of 5 gives 0, and 1e30 clamps to 10 and gives 10.
        if (bestDistance < 0.0 || magnitude < bestDistance) {
            best = c.value;
            bestDistance = magnitude;
        }
    }
    return best;
}

}  // namespace host
