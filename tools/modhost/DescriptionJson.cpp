/*
 * Converts a module description to ordered JSON and back. DescriptionToJson writes every stored
 * field, then adds derived fields to each pin: list choices parsed from the extra text, a value
 * kind for pins that are not outputs, and a range for audio or integer pins. DescriptionFromJson
 * reads only the stored fields. It maps direction and type names back to codes through
 * DirectionCode and DatatypeCode, which try each known code's name first and then a plain number.
 * The names come from DirectionName and DatatypeName, so the two files must agree for a round trip
 * to give the same codes.
 */
#include "tools/modhost/DescriptionJson.h"

#include <cstdint>
#include <stdexcept>
#include <string>

#include "host/Text.h"
#include "se_sdk/ModuleRecord.h"
#include "se_sdk/PinCodes.h"
#include "tools/modhost/DescriptionText.h"
#include "tools/modhost/ParseText.h"
#include "tools/modhost/PinValue.h"

namespace tools {
namespace {

// A text the description marks as absent becomes JSON null, so an empty text that is present ("")
// stays distinct from no text at all.
nlohmann::ordered_json OptionalText(bool has, const std::string& text) {
    return has ? nlohmann::ordered_json(text) : nlohmann::ordered_json(nullptr);
}

// A code DirectionName or DatatypeName gave as a number.
std::int32_t NumberCode(const std::string& name, const char* what) {
    const auto code = host::ParseInteger(name);
    // A name that does not parse, or lies outside int32, such as "9999999999", is refused here
    // rather than cut down by the cast.
    if (!code || *code < INT32_MIN || *code > INT32_MAX) {
        throw std::invalid_argument(std::string("no pin ") + what + " is called \"" + name + "\"");
    }
    return static_cast<std::int32_t>(*code);
}

// The inverse of DirectionName and DatatypeName, which give unknown codes as numbers.
std::int32_t DirectionCode(const std::string& name) {
    // Known names such as "param" map back to their code, and anything else, such as "7" written
    // for an unknown code, goes through NumberCode.
    for (std::int32_t code :
         {se_sdk::DIRECTION_IN, se_sdk::DIRECTION_OUT, se_sdk::DIRECTION_PARAMETER}) {
        if (DirectionName(code) == name) return code;
    }
    return NumberCode(name, "direction");
}

std::int32_t DatatypeCode(const std::string& name) {
    for (std::int32_t code :
         {se_sdk::DATATYPE_LIST, se_sdk::DATATYPE_HOSTHELD, se_sdk::DATATYPE_SWITCH,
          se_sdk::DATATYPE_AUDIO, se_sdk::DATATYPE_WORD32, se_sdk::DATATYPE_WORD32B}) {
        if (DatatypeName(code) == name) return code;
    }
    return NumberCode(name, "datatype");
}

}  // namespace

nlohmann::ordered_json DescriptionToJson(const host::ModuleDescription& d) {
    nlohmann::ordered_json pins = nlohmann::ordered_json::array();
    for (const host::PinDescription& pin : d.pins) {
        nlohmann::ordered_json p = {
            {"pin", pin.hostIndex >= 0 ? nlohmann::ordered_json(pin.hostIndex)
                                       : nlohmann::ordered_json(nullptr)},
            {"index", pin.index},
            {"name", pin.name},
            {"direction", DirectionName(pin.direction)},
            {"type", DatatypeName(pin.datatype)},
            {"default", OptionalText(pin.hasDefaultText, pin.defaultText)},
            {"extra", OptionalText(pin.hasExtraText, pin.extraText)},
            {"flags", pin.flags}};
        // A list pin without extra text gets no "choices" key at all.
        if (pin.datatype == se_sdk::DATATYPE_LIST && pin.hasExtraText) {
            p["choices"] = nlohmann::ordered_json::array();
            for (const host::Choice& choice : host::ParseChoices(pin.extraText)) {
                p["choices"].push_back({{"text", choice.text}, {"value", choice.value}});
            }
        }
        // Outputs get no kind, and neither does a datatype that ValueKindOf maps to None, so
        // "kind" is absent for them.
        const host::ValueKind kind = pin.direction == se_sdk::DIRECTION_OUT
                                         ? host::ValueKind::None
                                         : host::ValueKindOf(pin.datatype);
        if (kind != host::ValueKind::None) p["kind"] = host::ValueKindName(kind);
        const auto range = pin.datatype == se_sdk::DATATYPE_AUDIO && pin.hasExtraText
                               ? host::ParseRange(pin.extraText)
                               : std::nullopt;
        if (range) {
            p["range"] = {{"low", range->low}, {"high", range->high}};
        }
        // For an integer input, a parsed word range is written to "range", replacing any audio
        // range set above.
        const auto wordRange = kind == host::ValueKind::Integer && pin.hasExtraText
                                   ? host::ParseWordRange(pin.extraText)
                                   : std::nullopt;
        if (wordRange) {
            p["range"] = {{"low", wordRange->low}, {"high", wordRange->high}};
        }
        pins.push_back(std::move(p));
    }
    return {{"module", d.moduleIndex},
            {"name", d.name},
            {"id", d.id},
            {"about", d.about},
            {"generation", static_cast<std::int32_t>(d.generation)},
            {"version", d.version},
            {"pins", std::move(pins)}};
}

host::ModuleDescription DescriptionFromJson(const nlohmann::ordered_json& json) {
    host::ModuleDescription d;
    // Only "module" has a default, so a description without it reads as module 0, while every
    // other field must be present.
    d.moduleIndex = json.value("module", 0);
    d.name = json.at("name").get<std::string>();
    d.id = json.at("id").get<std::string>();
    d.about = json.at("about").get<std::string>();
    d.generation = static_cast<host::Generation>(json.at("generation").get<std::int32_t>());
    d.version = json.at("version").get<std::int32_t>();
    for (const nlohmann::ordered_json& p : json.at("pins")) {
        host::PinDescription pin;
        pin.hostIndex = p.at("pin").is_null() ? -1 : p.at("pin").get<std::int32_t>();
        pin.index = p.at("index").get<std::int32_t>();
        pin.name = p.at("name").get<std::string>();
        pin.direction = DirectionCode(p.at("direction").get<std::string>());
        pin.datatype = DatatypeCode(p.at("type").get<std::string>());
        // A null text gives hasDefaultText false and leaves defaultText empty.
        pin.hasDefaultText = !p.at("default").is_null();
        if (pin.hasDefaultText) pin.defaultText = p.at("default").get<std::string>();
        pin.hasExtraText = !p.at("extra").is_null();
        if (pin.hasExtraText) pin.extraText = p.at("extra").get<std::string>();
        pin.flags = p.at("flags").get<std::int32_t>();
        d.pins.push_back(std::move(pin));
    }
    return d;
}

}  // namespace tools
