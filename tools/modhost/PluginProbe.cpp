/*
 * Runs a plug-in's loading and self-description in a child process through validate::RunInChild,
 * then reads the result back here. LoadAndDescribe marks its progress as step 1 (loading) or step
 * 2 (describing). It returns a CBOR answer holding either the step with an error text, or every
 * module's description as JSON. ProbePlugin turns an unfinished child, or an error answer, into a
 * CommandError whose exit code depends on the step reached.
 */
#include "tools/modhost/PluginProbe.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "host/Plugin.h"
#include "tools/modhost/CommandError.h"
#include "tools/modhost/CrashExit.h"
#include "tools/modhost/DescriptionJson.h"
#include "validate/ChildProcess.h"

namespace tools {
namespace {

enum Step : std::int64_t { kLoading = 1, kDescribing = 2 };

int ExitCodeOf(std::int64_t step) {
    // Step 0, never marked, also counts as a loading failure.
    return step >= kDescribing ? kExitModuleFailed : kExitLoadFailed;
}

std::string WhatFails(const std::string& path, std::int64_t step) {
    return path + ": " +
           (step >= kDescribing ? "its module, while describing itself," : "loading it");
}

// Marks the step reached; where the work runs in this process (no child
// processes), a crash from here on ends modhost with the step's status.
void Reach(validate::ChildProgress* progress, std::int64_t step, const std::string& path) {
    // The mark is set before the work it names, so a child that stops inside Load reports step
    // kLoading.
    progress->step = step;
    if (!validate::CanRunInChild()) ExitOnCrashWhile(WhatFails(path, step), ExitCodeOf(step));
}

// CBOR carries a module's texts byte for byte, whatever their encoding.
std::string Encode(const nlohmann::ordered_json& answer) {
    const std::vector<std::uint8_t> bytes = nlohmann::ordered_json::to_cbor(answer);
    return std::string(bytes.begin(), bytes.end());
}

std::string LoadAndDescribe(const std::string& path, validate::ChildProgress* progress) {
    Reach(progress, kLoading, path);
    host::LoadResult loaded = host::Plugin::Load(path);
    // Failures are returned inside the answer rather than thrown, so they cross the process
    // boundary as data.
    if (!loaded) return Encode({{"step", kLoading}, {"error", loaded.message}});
    Reach(progress, kDescribing, path);
    nlohmann::ordered_json modules = nlohmann::ordered_json::array();
    const std::int32_t count = loaded.plugin->ModuleCount();
    // A library that loads but offers no module fails at the describing step.
    if (count == 0) {
        return Encode({{"step", kDescribing},
                       {"error", path + ": getModuleProperties refused module 0: the library "
                                        "offers no module"}});
    }
    for (std::int32_t module = 0; module < count; ++module) {
        host::InstanceOptions options;
        options.moduleIndex = module;
        host::ModuleDescription description;
        std::string error;
        // The first module that refuses to describe itself ends the probe. Its index is named only
        // when there is more than one module.
        if (!loaded.plugin->Describe(&description, &error, options)) {
            return Encode({{"step", kDescribing},
                           {"error", path + ": " +
                                         (count > 1 ? "module " + std::to_string(module) + ": "
                                                    : std::string()) +
                                         error}});
        }
        modules.push_back(DescriptionToJson(description));
    }
    return Encode({{"modules", std::move(modules)}});
}

// A child started afresh is told the path alone.
constexpr char kDescribeJob[] = "modhost-describe";
// Pairs kDescribeJob with LoadAndDescribe; ProbePlugin puts that same name in job.name, with the
// path alone as job.request.
const validate::ChildJobRegistration g_describeJob(kDescribeJob, &LoadAndDescribe);

}  // namespace

std::vector<host::ModuleDescription> ProbePlugin(const std::string& path,
                                                 std::int32_t timeoutSeconds) {
    validate::ChildJob job;
    job.name = kDescribeJob;
    job.request = path;
    const validate::ChildOutcome child = validate::RunInChild(
        [&path](validate::ChildProgress* progress) { return LoadAndDescribe(path, progress); },
        timeoutSeconds, &job);
    // A child that did not finish is judged by the last step it marked, and child.ending is
    // appended to the message.
    if (!child.finished) {
        throw CommandError(ExitCodeOf(child.step),
                           WhatFails(path, child.step) + " " + child.ending);
    }
    nlohmann::ordered_json answer;
    try {
        answer = nlohmann::ordered_json::from_cbor(child.answer);
        // An error answer keeps its step's exit code: step 2 gives kExitModuleFailed and step 1
        // gives kExitLoadFailed.
        if (answer.contains("error")) {
            throw CommandError(ExitCodeOf(answer.at("step").get<std::int64_t>()),
                               answer.at("error").get<std::string>());
        }
        std::vector<host::ModuleDescription> modules;
        for (const nlohmann::ordered_json& module : answer.at("modules")) {
            modules.push_back(DescriptionFromJson(module));
        }
        return modules;
    } catch (const CommandError&) {
        throw;
    } catch (const std::exception& e) {
        // A JSON error, or a DescriptionFromJson refusal.
        throw CommandError(kExitModuleFailed,
                           path + ": its description could not be read back: " + e.what());
    }
}

}  // namespace tools
