/*
 * Builds a validation report's ordered JSON, so keys come out in the order they are written. Each
 * check result becomes an object that repeats the report's seed beside its own step, replay
 * command, time and figures. The top level adds the description, the load error or null, the
 * overall result and a count per status.
 */
#include "tools/modhost/ReportJson.h"

#include <string>

#include "tools/modhost/DescriptionJson.h"
#include "tools/modhost/ParseText.h"

namespace tools {
namespace {

// The same five figures serve each check and the report's totals.
nlohmann::ordered_json FiguresToJson(const validate::Figures& figures) {
    return {{"instances", figures.instances},
            {"blocks", figures.blocks},
            {"events", figures.events},
            {"samples", figures.samples},
            {"audioSeconds", figures.audioSeconds}};
}

}  // namespace

nlohmann::ordered_json ReportToJson(const validate::Report& report) {
    nlohmann::ordered_json checks = nlohmann::ordered_json::array();
    for (const validate::CheckResult& result : report.results) {
        // Status names are lowered to the lower-case values the JSON uses.
        checks.push_back({{"name", result.name},
                          {"status", Lower(validate::CheckStatusName(result.status))},
                          {"message", result.message},
                          {"seed", report.seed},
                          {"step", result.step},
                          {"replay", report.ReplayCommand(result)},
                          {"seconds", result.seconds},
                          {"figures", FiguresToJson(result.figures)}});
    }
    // A description with neither a name nor pins is written as null instead of an empty object.
    const bool described = !report.description.name.empty() || !report.description.pins.empty();
    return {{"plugin", report.pluginPath},
            {"module", report.description.moduleIndex},
            {"description", described ? DescriptionToJson(report.description) : nullptr},
            {"strictness", report.strictness},
            {"seed", report.seed},
            {"error", report.loadError.empty() ? nlohmann::ordered_json(nullptr)
                                               : nlohmann::ordered_json(report.loadError)},
            {"result", report.Passed() ? "passed" : "failed"},
            {"counts",
             {{"passed", report.Count(validate::CheckStatus::Passed)},
              {"warning", report.Count(validate::CheckStatus::Warning)},
              {"skipped", report.Count(validate::CheckStatus::Skipped)},
              {"failed", report.Count(validate::CheckStatus::Failed)}}},
            {"figures", FiguresToJson(report.figures)},
            {"checks", std::move(checks)}};
}

}  // namespace tools
