// Values in a pin's own units: volts on audio pins (the sample is volts / 10),
// a choice's text or value on list pins, on/off on switches, whole numbers on
// the other value pins. Parsing checks the value against what the pin
// declares and says what it accepts when it refuses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/PinModel.h"
#include "tools/modhost/CommandError.h"
#include "tools/modhost/PinTable.h"

namespace tools {

// Whether `volts` makes a finite sample: at most about 3.4e39 V either way.
bool FitsSample(double volts);
// "3.4e+39 V", the largest value a sample holds, for messages.
std::string LargestSampleVolts();

struct PinValue {
    double volts = 0.0;     // audio pins
    std::int32_t word = 0;  // other pins: the value word the host sends
    std::string text;       // as people read it, for titles and labels
};

// "LP (0), HP (1), ..." for people; a choice whose text is its number shows once.
std::string ChoiceList(const std::vector<host::Choice>& choices);

// `text` as a value of `pin`, which must be an input; throws an input error
// naming the pin and what it accepts. A list pin takes a choice's text or
// number, or a unique beginning of its text or of one of its words, in any
// case ("BP", "notch", "volts" for "SE 0 - 10 volts").
PinValue ParsePinValue(const host::Pin& pin, const std::string& text);
// The value a pin starts with when nothing is said about it: its default as
// the pin model reads it.
PinValue DefaultPinValue(const host::Pin& pin);
// Throws an input error when `volts` lies outside the pin's declared range;
// `what` says where the value came from ("ramp end", "signal peak", ...).
void CheckVolts(const host::Pin& pin, double volts, const std::string& what);

// "NAME=VALUE" (NAME a pin name or number) for an input pin.
struct PinAssignment {
    const host::Pin* pin = nullptr;
    PinValue value;
    std::string Label() const { return pin->name + "=" + value.text; }
};
PinAssignment ParseAssignment(const PinTable& pins, const std::string& text,
                              const std::string& option);
// The input pin `ref` names; throws when there is none or it is an output.
const host::Pin& FindInput(const PinTable& pins, const std::string& ref);
// Runs `find` and puts `option` before the message of the error it throws.
template <class Find>
auto InContext(const std::string& option, Find find) -> decltype(find());

template <class Find>
auto InContext(const std::string& option, Find find) -> decltype(find()) {
    try {
        return find();
    } catch (const CommandError& e) {
        throw CommandError(e.exitCode(), option + ": " + e.what());
    }
}

}  // namespace tools
