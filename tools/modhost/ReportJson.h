// A validation report as JSON, for `modhost validate --json`:
//
//   {"plugin", "description": (DescriptionJson.h) or null, "strictness", "seed",
//    "error": text or null, "result": "passed"|"failed",
//    "counts": {"passed", "warning", "skipped", "failed"},
//    "figures": {"instances", "blocks", "events", "samples", "audioSeconds"},
//    "checks": [{"name", "status": "passed"|"warning"|"skipped"|"failed", "message",
//                "seed", "step", "replay", "seconds", "figures": {...}}]}
#pragma once

#include <nlohmann/json.hpp>

#include "validate/Report.h"

namespace tools {

nlohmann::ordered_json ReportToJson(const validate::Report& report);

}  // namespace tools
