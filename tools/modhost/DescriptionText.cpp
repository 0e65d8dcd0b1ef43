/*
 * Renders a module description as text: labelled fields, then a table of pins. PrintDescription
 * collects a header row and one row per pin, each of seven cells. It measures each column's widest
 * cell in characters and pads every cell except the last to that width. The helpers turn pin codes
 * into words: DirectionName and DatatypeName give known codes a name and others their number,
 * FlagNames joins flag names, and ExtraColumn explains a pin's extra text according to its
 * datatype and direction.
 */
#include "tools/modhost/DescriptionText.h"

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <vector>

#include "se_sdk/ModuleRecord.h"
#include "se_sdk/PinCodes.h"
#include "tools/modhost/ParseText.h"
#include "tools/modhost/PinValue.h"

namespace tools {
namespace {

// Known flags come first, in a fixed order and joined by commas, followed by any remaining bits as
// one hex number, and a pin with no flags gets an empty cell.
std::string FlagNames(std::int32_t flags) {
    std::string names;
    const auto add = [&names](const char* name) {
        if (!names.empty()) names += ",";
        names += name;
    };
    if (flags & se_sdk::PIN_FLAG_REPEATING) add("repeating");
    if (flags & se_sdk::PIN_FLAG_SKIP) add("skip");
    if (flags & se_sdk::PIN_FLAG_KEEP) add("keep");
    const std::int32_t known =
        se_sdk::PIN_FLAG_REPEATING | se_sdk::PIN_FLAG_SKIP | se_sdk::PIN_FLAG_KEEP;
    if ((flags & ~known) != 0) {
        std::ostringstream other;
        other << "0x" << std::hex << (flags & ~known);
        add(other.str().c_str());
    }
    return names;
}

// A list pin's extra text is its choices; an audio or integer pin's gives
// its range, an integer's in whole numbers.
std::string ExtraColumn(const host::PinDescription& pin) {
    const bool input = pin.direction != se_sdk::DIRECTION_OUT;
    // An input switch shows "off or on" whatever its extra text says, while outputs fall through
    // to the extra text.
    if (input && pin.datatype == se_sdk::DATATYPE_SWITCH) return "off or on";
    const bool integer = input && host::ValueKindOf(pin.datatype) == host::ValueKind::Integer;
    // Without extra text, only integer inputs show anything, and that is the word "integer".
    if (!pin.hasExtraText) return integer ? "integer" : "";
    if (pin.datatype == se_sdk::DATATYPE_LIST) {
        return "choices: " + ChoiceList(host::ParseChoices(pin.extraText));
    }
    // Extra text that does not parse as a word range is still shown, marked as extra.
    if (integer) {
        if (const auto range = host::ParseWordRange(pin.extraText)) {
            return "integer, range: " + std::to_string(range->low) + " to " +
                   std::to_string(range->high);
        }
        return "integer, extra: " + pin.extraText;
    }
    const auto range =
        pin.datatype == se_sdk::DATATYPE_AUDIO ? host::ParseRange(pin.extraText) : std::nullopt;
    if (range) {
        return "range: " + FormatNumber(range->low) + " to " + FormatNumber(range->high);
    }
    return "extra: " + pin.extraText;
}

// The columns a UTF-8 text takes: one per character.
std::size_t Columns(const std::string& text) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é", stored in two
    // bytes, takes one column.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Continuation lines of a multi-line text line up under its first line.
void PrintField(std::ostream& out, const char* label, const std::string& text) {
    constexpr int kLabelWidth = 12;
    out << std::left << std::setw(kLabelWidth) << label;
    // Each newline is followed by 12 spaces, the label's width, so the second line of a two-line
    // about text starts under its first line.
    for (char c : text) {
        out << c;
        if (c == '\n') out << std::string(kLabelWidth, ' ');
    }
    out << '\n';
}

}  // namespace

std::string DirectionName(std::int32_t direction) {
    switch (direction) {
        case se_sdk::DIRECTION_IN:
            return "in";
        case se_sdk::DIRECTION_OUT:
            return "out";
        case se_sdk::DIRECTION_PARAMETER:
            return "param";
        default:
            return std::to_string(direction);
    }
}

std::string DatatypeName(std::int32_t datatype) {
    switch (datatype) {
        case se_sdk::DATATYPE_LIST:
            return "list";
        case se_sdk::DATATYPE_HOSTHELD:
            return "hostheld";
        case se_sdk::DATATYPE_SWITCH:
            return "switch";
        case se_sdk::DATATYPE_AUDIO:
            return "audio";
        case se_sdk::DATATYPE_WORD32:
            return "word32";
        case se_sdk::DATATYPE_WORD32B:
            return "word32b";
        default:
            return std::to_string(datatype);
    }
}

void PrintDescription(const host::ModuleDescription& d, std::ostream& out) {
    PrintField(out, "Name:", d.name);
    PrintField(out, "Id:", d.id);
    PrintField(out, "About:", d.about);
    PrintField(out, "Generation:", std::to_string(static_cast<int>(d.generation)));
    PrintField(out, "Version:", std::to_string(d.version));
    out << "Pins:\n";

    struct Row {
        std::string cells[7];
    };
    std::vector<Row> rows;
    rows.push_back({{"pin", "name", "dir", "type", "default", "flags", "choices / range"}});
    for (const host::PinDescription& pin : d.pins) {
        // A pin with a negative host index shows "-", and names are quoted so that leading or
        // trailing spaces stay visible.
        const std::string index = pin.hostIndex >= 0 ? std::to_string(pin.hostIndex) : "-";
        rows.push_back({{index, "\"" + pin.name + "\"", DirectionName(pin.direction),
                         DatatypeName(pin.datatype), pin.defaultText, FlagNames(pin.flags),
                         ExtraColumn(pin)}});
    }
    // Widths are counted in characters, not bytes, so a row holding a multibyte name still lines
    // up with the others.
    std::size_t widths[7] = {};
    for (const Row& row : rows) {
        for (std::size_t c = 0; c < 7; ++c) widths[c] = std::max(widths[c], Columns(row.cells[c]));
    }
    for (const Row& row : rows) {
        std::string line = " ";
        for (std::size_t c = 0; c < 7; ++c) {
            line += " ";
            line += row.cells[c];
            // The last column gets no padding, since nothing follows it.
            if (c + 1 < 7) line += std::string(widths[c] - Columns(row.cells[c]), ' ');
        }
        // Empty cells at the end of a row, such as a pin with no flags or extra text, leave only
        // spaces, and those are cut here.
        line.erase(line.find_last_not_of(' ') + 1);
        out << line << '\n';
    }
}

}  // namespace tools
