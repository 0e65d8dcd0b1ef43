// What a module's pins mean to a host, read once from its description: each
// pin's role, its name as shown, its default, the range it declares and the
// choices of a list. Every host of the modules (the emulator and modhost, the
// validator, the LV2 wrapper and its bundle writer) reads pins through this
// model, so they cannot disagree about a description.
//
// The rules, for texts as modules write them:
// - Names are shown trimmed; a pin without a name (or without a description)
//   is shown as "Pin N", N its host index.
// - A list pin's extra text holds its choices, comma-separated, each trimmed.
//   Choices are numbered in order: the first from 0, every later one from
//   the value of the entry before it plus one, unless an entry reads
//   "text=number" (a whole decimal number that fits 32 bits, after the last
//   '='), which gives it that number. So "A=5,B" gives B the value 6, as in an
//   enumeration: an entry that only names itself follows its neighbour, and a
//   list whose numbers start elsewhere ("Off=-1,Low,High") continues from
//   there rather than landing on a value an earlier entry already took. An
//   entry that is empty after trimming is no choice but takes its number; an
//   entry whose number is not whole ("A=x", "A=1.5") is a plain text.
// - A list pin's default text names its choice by value ("2") or, failing
//   that, by its text ("BP"); a default that names no choice gives the first
//   choice (and `defaultRead` is false). A list without choices holds 0.
// - An audio pin's default text is a number of volts ("1000", surrounding
//   blanks allowed); any other text gives 0 V (and `defaultRead` is false).
// - An audio pin's extra text declares a range by its first two numbers, in
//   either order ("20000,0,..." and "0,20000" alike); otherwise no range.
// - Other value pins (switches and words): the default text as a whole
//   number, "on"/"true" (1) or "off"/"false" (0) for a switch; else 0.
// - An integer pin's extra text declares a range as an audio pin's does, by
//   its first two numbers in either order ("100,-100"), both whole and within
//   32 bits; otherwise no range.
//
// What each datatype becomes (ValueKind), the same in every host:
// - audio: a signal or a control in volts;
// - list: an enumeration of its choices;
// - switch: a toggle, off (0) or on (1);
// - 32-bit word (either kind): an integer, within its range where it
//   declares one;
// - host-held, and any datatype no frame stores (2, 3, 7, ...): an integer
//   too. The host keeps the value word and sends it with each change;
//   nothing writes it into the module (the generation-1 frame hands a
//   host-held value back through SEHOST_PIN_VALUE), so a host offers it as
//   a plain whole number without range.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/Description.h"

namespace host {

// Volts to the sample an audio buffer holds (1.0 is 10 V).
inline float VoltsToSample(double volts) { return static_cast<float>(volts / 10.0); }

enum class PinRole : std::int32_t {
    None,       // no description: the host keeps the pin at rest
    MainInput,  // an audio input that carries a signal: the first one, unless ApplySignals
    Control,    // every other audio input: a control at audio rate, in volts
    List,       // a list input: one of its choices' values
    Setting,    // any other input that carries a value (switch, word)
    Output,     // any output
};

// How a host presents a value pin.
enum class ValueKind : std::int32_t {
    None,     // no description, or an output
    Audio,    // volts
    List,     // one of its choices
    Switch,   // 0 or 1
    Integer,  // a whole number (32 bits)
};
const char* ValueKindName(ValueKind kind);  // "audio", "list", "switch", "integer", "none"
ValueKind ValueKindOf(std::int32_t datatype);
// How many bytes of a pin's variable the host (or the generation-1 frame)
// writes: a buffer's address for audio, a list's low 16 bits, a switch's one
// byte, a whole 32-bit word; 0 for a host-held value, which nothing writes.
std::int32_t VariableBytes(std::int32_t datatype);

// The range an integer pin declares, low <= high.
struct WordRange {
    std::int32_t low = 0, high = 0;
};

// One choice of a list pin.
struct Choice {
    std::string text;
    std::int32_t value = 0;
};

// The range an audio pin declares, in volts, low <= high.
struct VoltRange {
    double low = 0.0, high = 0.0;
};

// The choice holding `value`, or null.
const Choice* FindChoice(const std::vector<Choice>& choices, std::int32_t value);

struct Pin {
    std::int32_t hostIndex = 0;
    bool described = false;  // a description is bound to the pin
    std::int32_t direction = 0;
    std::int32_t datatype = 0;
    std::int32_t flags = 0;
    PinRole role = PinRole::None;
    ValueKind kind = ValueKind::None;  // for inputs
    std::string name;                  // as shown

    double defaultVolts = 0.0;           // audio pins
    std::int32_t defaultWord = 0;        // list and other value pins: the value word
    bool defaultRead = false;            // the default text was read (else the fallback above)
    std::optional<VoltRange> range;      // audio pins that declare one
    std::vector<Choice> choices;         // list pins
    std::optional<WordRange> wordRange;  // integer pins that declare one

    bool input() const { return role != PinRole::None && role != PinRole::Output; }
    bool output() const { return role == PinRole::Output; }
    bool audio() const;
    float DefaultSample() const { return VoltsToSample(defaultVolts); }
    const Choice* ChoiceOf(std::int32_t value) const { return FindChoice(choices, value); }
};

class PinModel {
public:
    PinModel() = default;
    explicit PinModel(const ModuleDescription& description);
    // `pins` as a module answers them, `pinCount` host pins.
    PinModel(const std::vector<PinDescription>& pins, std::int32_t pinCount);

    // Makes the audio inputs named in `signals` (names as shown) the ones
    // that carry signals, and every other audio input a control, as a
    // module's profile says; a name of no audio input is passed over (the
    // profile's check reports it). mainInput() becomes the first signal, -1
    // without one.
    void ApplySignals(const std::vector<std::string>& signals);

    std::int32_t count() const { return static_cast<std::int32_t>(m_pins.size()); }
    const std::vector<Pin>& pins() const { return m_pins; }
    const Pin& operator[](std::int32_t hostIndex) const {
        return m_pins[static_cast<std::size_t>(hostIndex)];
    }

    std::int32_t mainInput() const { return m_mainInput; }  // -1 without a signal
    // Host indices, in pin order.
    const std::vector<std::int32_t>& inputs() const { return m_inputs; }
    const std::vector<std::int32_t>& audioInputs() const { return m_audioInputs; }  // main first
    const std::vector<std::int32_t>& controls() const { return m_controls; }
    const std::vector<std::int32_t>& lists() const { return m_lists; }
    const std::vector<std::int32_t>& audioOutputs() const { return m_audioOutputs; }

private:
    std::vector<Pin> m_pins;
    std::int32_t m_mainInput = -1;
    std::vector<std::int32_t> m_inputs, m_audioInputs, m_controls, m_lists, m_audioOutputs;
};

// The names of the audio inputs that carry signals, in pin order, each in
// double quotes and joined by ", "; empty without a signal input.
std::string QuotedSignalNames(const PinModel& pins);

// The lowest and the highest value of `choices`, which is not empty.
std::pair<std::int32_t, std::int32_t> ValueSpan(const std::vector<Choice>& choices);

// A list pin's choices from its extra text, by the rule above.
std::vector<Choice> ParseChoices(const std::string& extraText);
// The value of the choice a list pin's default text names, by the rule above.
std::optional<std::int32_t> ChoiceNamed(const std::vector<Choice>& choices,
                                        const std::string& defaultText);
// The range an audio pin's extra text declares, by the rule above.
std::optional<VoltRange> ParseRange(const std::string& extraText);

// The range an integer pin's extra text declares, by the rule above.
std::optional<WordRange> ParseWordRange(const std::string& extraText);

// The value of the choice nearest to `value` (the first of two as near; the
// first choice for a value that is not a number; 0 without choices).
std::int32_t NearestChoice(const std::vector<Choice>& choices, float value);

}  // namespace host
