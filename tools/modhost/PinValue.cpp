/*
 * Turns the text a user gives for a pin into a PinValue according to the pin's kind: volts for
 * audio pins, a choice for lists, on or off for switches, and a 32-bit whole number for integers.
 * ParseAssignment splits PIN=VALUE, finds an input pin through PinTable, and re-throws any
 * CommandError with the option and the whole text in front. Each PinValue carries volts, a word
 * and the text shown for it; only the field the kind uses is set, the other stays zero.
 */
#include "tools/modhost/PinValue.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "host/Text.h"
#include "se_sdk/PinCodes.h"
#include "tools/modhost/CommandError.h"
#include "tools/modhost/ParseText.h"

namespace tools {

bool FitsSample(double volts) {
    // Volts are divided by 10 before being compared with float's largest value, so the bound is
    // ten times that value.
    return std::fabs(volts / 10.0) <= static_cast<double>(std::numeric_limits<float>::max());
}

std::string LargestSampleVolts() {
    // The same bound FitsSample uses, printed to 3 significant digits, which gives "3.4e+39 V".
    return FormatNumber(10.0 * static_cast<double>(std::numeric_limits<float>::max()), 3) + " V";
}

std::string ChoiceList(const std::vector<host::Choice>& choices) {
    std::string list;
    for (const host::Choice& c : choices) {
        if (!list.empty()) list += ", ";
        list += c.text;
        // The value appears in parentheses only when it differs from the text, so "Low (0)" but
        // just "5" for a choice whose text is "5".
        if (c.text != std::to_string(c.value)) list += " (" + std::to_string(c.value) + ")";
    }
    return list;
}

namespace {

// Whether `prefix` (lower case, not empty) begins `text` or one of its words.
bool BeginsTextOrWord(const std::string& text, const std::string& prefix) {
    const std::string lower = Lower(host::Trim(text));
    for (std::size_t at = 0; at < lower.size(); ++at) {
        // A word starts at the beginning or after any non-alphanumeric character, so "hi" matches
        // both "High" and "Cut-high".
        const bool wordStart = at == 0 || !std::isalnum(static_cast<unsigned char>(lower[at - 1]));
        if (wordStart && lower.compare(at, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

PinValue ParseList(const host::Pin& pin, const std::string& text) {
    const std::vector<host::Choice>& choices = pin.choices;
    // Order of tries: exact text, then value, then a unique prefix; a choice whose text is "2"
    // wins over the choice whose value is 2.
    for (const host::Choice& c : choices) {
        if (SameName(c.text, text)) return {0.0, c.value, c.text};
    }
    if (const auto number = host::ParseInteger(text)) {
        for (const host::Choice& c : choices) {
            if (c.value == *number) return {0.0, c.value, c.text};
        }
    }
    const std::string prefix = Lower(host::Trim(text));
    std::vector<host::Choice> matches;
    // A blank text matches no prefix and reaches the "not a choice" error.
    if (!prefix.empty()) {
        for (const host::Choice& c : choices) {
            if (BeginsTextOrWord(c.text, prefix)) matches.push_back(c);
        }
    }
    if (matches.size() == 1) return {0.0, matches[0].value, matches[0].text};
    // The ambiguity message lists only the choices that matched.
    if (matches.size() > 1) {
        throw InputError(Quoted(host::Trim(text)) + " could be more than one choice of pin " +
                         Quoted(pin.name) + " (" + ChoiceList(matches) + "); give more of it");
    }
    throw InputError(Quoted(host::Trim(text)) + " is not a choice of pin " + Quoted(pin.name) +
                     " (choices: " + ChoiceList(choices) + ")");
}

PinValue ParseVolts(const host::Pin& pin, const std::string& text) {
    std::string number = host::Trim(text);
    // One trailing V or v is dropped, so "2.5V" and "2.5v" read as 2.5.
    if (!number.empty() && (number.back() == 'V' || number.back() == 'v')) number.pop_back();
    const auto volts = host::ParseNumber(number);
    if (!volts) {
        throw InputError(Quoted(host::Trim(text)) + " is no value for audio pin " +
                         Quoted(pin.name) + ": give volts, a number such as 2.5 or 2.5V");
    }
    // Overflow is checked before the pin's range, so a huge value gets the sample message even on
    // a pin with a range.
    if (!FitsSample(*volts)) {
        throw InputError("value " + FormatNumber(*volts) + " V for audio pin " + Quoted(pin.name) +
                         " overflows a 32-bit sample (at most " + LargestSampleVolts() + ")");
    }
    CheckVolts(pin, *volts, "value");
    // The shown text is formatted again from the number, so "2.50V" shows as "2.5".
    return {*volts, 0, FormatNumber(*volts)};
}

PinValue ParseSwitch(const host::Pin& pin, const std::string& text) {
    const std::string word = Lower(host::Trim(text));
    // Matched after trimming and lower-casing, so "ON" and " true " give 1; any other word is
    // refused.
    if (word == "on" || word == "true" || word == "1") return {0.0, 1, "on"};
    if (word == "off" || word == "false" || word == "0") return {0.0, 0, "off"};
    throw InputError(Quoted(host::Trim(text)) + " is no value for switch pin " + Quoted(pin.name) +
                     " (on, off, 1 or 0)");
}

PinValue ParseWord(const host::Pin& pin, const std::string& text) {
    const auto number = host::ParseInteger(text);
    // The bounds are checked on the wider integer before narrowing, so the cast at the end is
    // exact.
    if (!number || *number < INT32_MIN || *number > INT32_MAX) {
        throw InputError(Quoted(host::Trim(text)) + " is no value for pin " + Quoted(pin.name) +
                         ": give a whole number that fits in 32 bits");
    }
    const auto& range = pin.wordRange;
    // Both ends of the range are allowed; a pin without a range takes any 32-bit number.
    if (range && (*number < range->low || *number > range->high)) {
        throw InputError("value " + std::to_string(*number) + " is out of range for pin " +
                         Quoted(pin.name) + " (" + std::to_string(range->low) + " to " +
                         std::to_string(range->high) + ")");
    }
    return {0.0, static_cast<std::int32_t>(*number), std::to_string(*number)};
}

}  // namespace

void CheckVolts(const host::Pin& pin, double volts, const std::string& what) {
    const auto& range = pin.range;
    // Both ends are allowed; a pin without a range takes any volts. `what` begins the message,
    // such as "value".
    if (range && (volts < range->low || volts > range->high)) {
        throw InputError(what + " " + FormatNumber(volts) + " V is out of range for pin " +
                         Quoted(pin.name) + " (" + FormatNumber(range->low) + " to " +
                         FormatNumber(range->high) + " V)");
    }
}

PinValue ParsePinValue(const host::Pin& pin, const std::string& text) {
    // An undescribed pin is refused before its kind is looked at.
    if (!pin.described) {
        throw InputError("pin " + Quoted(pin.name) + " has no description; modhost cannot set it");
    }
    switch (pin.kind) {
        case host::ValueKind::Audio:
            return ParseVolts(pin, text);
        case host::ValueKind::List:
            return ParseList(pin, text);
        case host::ValueKind::Switch:
            return ParseSwitch(pin, text);
        case host::ValueKind::Integer:
            return ParseWord(pin, text);
        // Kind None falls through to the "not an input" error, as does any kind not listed.
        case host::ValueKind::None:
            break;
    }
    throw InputError("pin " + Quoted(pin.name) + " is not an input; modhost cannot set it");
}

PinValue DefaultPinValue(const host::Pin& pin) {
    // Audio pins default to their volts. Other pins default to their word, shown as a choice's
    // text when some choice has that value, else as the number.
    if (pin.audio()) return {pin.defaultVolts, 0, FormatNumber(pin.defaultVolts)};
    if (const host::Choice* choice = pin.ChoiceOf(pin.defaultWord)) {
        return {0.0, choice->value, choice->text};
    }
    return {0.0, pin.defaultWord, std::to_string(pin.defaultWord)};
}

const host::Pin& FindInput(const PinTable& pins, const std::string& ref) {
    // Find already throws for a reference that names no pin; this adds the refusal of output pins.
    const host::Pin& pin = pins.Find(ref);
    if (!pin.input()) {
        throw InputError("pin " + Quoted(pin.name) + " of " + pins.module() + " is not an input");
    }
    return pin;
}

PinAssignment ParseAssignment(const PinTable& pins, const std::string& text,
                              const std::string& option) {
    const auto parts = host::SplitAssignment(text);
    // Refused when SplitAssignment finds no split or the pin part is empty, as in "=3".
    if (!parts || parts->first.empty()) {
        throw InputError(option + " " + Quoted(text) +
                         ": write PIN=VALUE, with a pin's name or number");
    }
    PinAssignment assignment;
    try {
        assignment.pin = &FindInput(pins, parts->first);
        assignment.value = ParsePinValue(*assignment.pin, parts->second);
    } catch (const CommandError& e) {
        throw InputError(option + " " + Quoted(text) + ": " + e.what());
    }
    return assignment;
}

}  // namespace tools
