#include "tools/modhost/PluginProbe.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "host/Plugin.h"
#include "tools/modhost/CommandError.h"
#include "tools/modhost/DescriptionJson.h"
#include "validate/ChildProcess.h"

namespace tools {
namespace {

enum Step : std::int64_t { kLoading = 1, kDescribing = 2 };

// CBOR carries a module's texts byte for byte, whatever their encoding.
std::string Encode(const nlohmann::ordered_json& answer) {
    const std::vector<std::uint8_t> bytes = nlohmann::ordered_json::to_cbor(answer);
    return std::string(bytes.begin(), bytes.end());
}

std::string LoadAndDescribe(const std::string& path, validate::ChildProgress* progress) {
    progress->step = kLoading;
    host::LoadResult loaded = host::Plugin::Load(path);
    if (!loaded) return Encode({{"step", kLoading}, {"error", loaded.message}});
    progress->step = kDescribing;
    host::ModuleDescription description;
    std::string error;
    if (!loaded.plugin->Describe(&description, &error)) {
        return Encode({{"step", kDescribing}, {"error", path + ": " + error}});
    }
    return Encode({{"description", DescriptionToJson(description)}});
}

int ExitCodeOf(std::int64_t step) {
    return step >= kDescribing ? kExitModuleFailed : kExitLoadFailed;
}

}  // namespace

host::ModuleDescription ProbePlugin(const std::string& path, std::int32_t timeoutSeconds) {
    const validate::ChildOutcome child = validate::RunInChild(
        [&path](validate::ChildProgress* progress) { return LoadAndDescribe(path, progress); },
        timeoutSeconds);
    if (!child.finished) {
        const std::string what =
            child.step >= kDescribing ? "its module, while describing itself," : "loading it";
        throw CommandError(ExitCodeOf(child.step), path + ": " + what + " " + child.ending);
    }
    nlohmann::ordered_json answer;
    try {
        answer = nlohmann::ordered_json::from_cbor(child.answer);
        if (answer.contains("error")) {
            throw CommandError(ExitCodeOf(answer.at("step").get<std::int64_t>()),
                               answer.at("error").get<std::string>());
        }
        return DescriptionFromJson(answer.at("description"));
    } catch (const CommandError&) {
        throw;
    } catch (const std::exception& e) {
        // A JSON error, or a DescriptionFromJson refusal.
        throw CommandError(kExitModuleFailed,
                           path + ": its description could not be read back: " + e.what());
    }
}

}  // namespace tools
