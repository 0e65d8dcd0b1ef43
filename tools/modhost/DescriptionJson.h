// A module description as JSON, for `modhost info --json` and for carrying a
// description out of the child process that asked for it. Every field of the
// description is kept, so reading the JSON back gives the same description;
// list pins add their choices and audio pins their declared range, which
// reading ignores.
//
//   {"name", "id", "about", "generation": 1|2, "version",
//    "pins": [{"pin": host index or null, "index", "name", "direction": "in"|"out"|"param",
//              "type": "audio"|"list"|..., "default": text or null, "extra": text or null,
//              "flags", "choices": [{"text", "value"}], "range": {"low", "high"}}]}
#pragma once

#include <nlohmann/json.hpp>

#include "host/Description.h"

namespace tools {

nlohmann::ordered_json DescriptionToJson(const host::ModuleDescription& description);
// Throws nlohmann::ordered_json::exception when a field is missing or of another
// type, and std::invalid_argument for a direction or type it does not name.
host::ModuleDescription DescriptionFromJson(const nlohmann::ordered_json& json);

}  // namespace tools
