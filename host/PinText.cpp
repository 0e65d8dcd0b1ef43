/*
 * Turns a list pin's extra text into numbered choices and reads the volt range an audio pin's
 * extra text declares; both split the text at commas and read each part on its own.
 */
#include "host/PinText.h"

#include <algorithm>

#include "host/Text.h"
#include "se_sdk/PinCodes.h"

namespace host {

std::vector<Choice> ParseChoices(const std::string& extraText) {
    std::vector<Choice> choices;
    // The number an entry without its own takes: 0 for the first, then one past the entry before.
    std::int32_t next = 0;
    for (const std::string& entry : Split(extraText, ',')) {
        Choice c;
        const auto assignment = SplitAssignment(entry);
        const auto value = assignment ? ParseInteger(assignment->second) : std::nullopt;
        if (value) {
            c.text = assignment->first;
            c.value = static_cast<std::int32_t>(*value);
        } else {
            c.text = Trim(entry);
            c.value = next;
        }
        // So in "A=5,B" the entry A sets next to 6 and B takes 6.
        next = c.value + 1;
        choices.push_back(c);
    }
    return choices;
}

std::optional<VoltRange> DeclaredRange(const PinDescription& pin) {
    if (pin.datatype != se_sdk::DATATYPE_AUDIO || !pin.hasExtraText) return std::nullopt;
    const std::vector<std::string> parts = Split(pin.extraText, ',');
    if (parts.size() < 2) return std::nullopt;
    const auto a = ParseNumber(parts[0]);
    const auto b = ParseNumber(parts[1]);
    if (!a || !b) return std::nullopt;
    // The two numbers may come either way round: "20000,0" gives low 0 and high 20000.
    return VoltRange{std::min(*a, *b), std::max(*a, *b)};
}

}  // namespace host
