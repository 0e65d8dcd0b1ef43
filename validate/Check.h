// The validator's named checks: each has a stable kebab-case name, a
// one-paragraph description and a function that runs it against one loaded
// plug-in and answers passed, failed, skipped (with the reason) or warning.
// A check draws every random choice from its context's generator and counts
// its steps, so a failure names the step that a run with the same seed and
// strictness reproduces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/Description.h"
#include "host/Instance.h"
#include "host/PinModel.h"
#include "validate/Random.h"
#include "validate/Report.h"

namespace host {
class Plugin;
}  // namespace host

namespace validate {

class CheckContext {
public:
    CheckContext(const host::Plugin& plugin, const host::ModuleDescription& description,
                 std::int32_t strictness, std::uint64_t seed, const std::string& checkName);

    const host::Plugin& plugin() const { return m_plugin; }
    // One of the module's entry points, by which the probe finds its library.
    const void* ModuleEntry() const;
    const host::ModuleDescription& description() const { return m_description; }
    const host::PinModel& roles() const { return m_roles; }
    // The audio inputs that carry signals, as the module's profile names them.
    void ApplySignals(const std::vector<std::string>& signals) {
        m_roles.ApplySignals(signals);
        m_signalsNamed = true;
    }
    // The inputs a scenario streams in turn: the signals the profile names,
    // else every audio input.
    std::vector<std::int32_t> StreamedInputs() const;
    host::Generation generation() const { return m_description.generation; }
    // Which module of the library is checked.
    std::int32_t moduleIndex() const { return m_description.moduleIndex; }
    // Options that create that module.
    host::InstanceOptions ModuleOptions() const {
        host::InstanceOptions options;
        options.moduleIndex = moduleIndex();
        return options;
    }
    std::int32_t strictness() const { return m_strictness; }
    // The seed of the rigs' guard samples: drawn per run and check, so no
    // module can know them.
    std::uint64_t guardSeed() const { return m_guardSeed; }
    Random& random() { return m_random; }
    Figures& figures() { return m_figures; }
    const Figures& figures() const { return m_figures; }

    // Work that grows faster than the strictness: `perLevel` at level 1,
    // about 28 times that at level 10.
    std::int32_t Scaled(std::int32_t perLevel) const {
        return perLevel * m_strictness * (4 + m_strictness) / 5;
    }

    // Each unit of work (a scenario, a process call) takes the next step.
    std::int64_t NextStep() {
        ++m_step;
        if (m_stepMirror != nullptr) *m_stepMirror = m_step;
        return m_step;
    }
    std::int64_t step() const { return m_step; }
    // Also writes every step to `mirror`, which outlives a crash of the check.
    void MirrorSteps(std::int64_t* mirror) { m_stepMirror = mirror; }

    CheckResult Pass(std::string message = {}) const;
    CheckResult Warn(std::string message) const;
    CheckResult Fail(std::string message) const;
    CheckResult Skip(std::string reason) const;

private:
    CheckResult Result(CheckStatus status, std::string message) const;

    const host::Plugin& m_plugin;
    const host::ModuleDescription& m_description;
    host::PinModel m_roles;
    bool m_signalsNamed = false;
    std::int32_t m_strictness;
    std::string m_name;
    Random m_random;
    std::uint64_t m_guardSeed;
    Figures m_figures;
    std::int64_t m_step = 0;
    std::int64_t* m_stepMirror = nullptr;
};

using CheckFunction = CheckResult (*)(CheckContext& context);

struct CheckInfo {
    const char* name;
    const char* description;
    CheckFunction run;
};

// Every check, in the order a run takes them.
const std::vector<CheckInfo>& AllChecks();

// The groups, each in its own file.
void AddDescriptionChecks(std::vector<CheckInfo>& checks);
void AddLifecycleChecks(std::vector<CheckInfo>& checks);
void AddProcessingChecks(std::vector<CheckInfo>& checks);
void AddOutputChecks(std::vector<CheckInfo>& checks);
void AddSettingChecks(std::vector<CheckInfo>& checks);
void AddRealtimeChecks(std::vector<CheckInfo>& checks);
void AddSleepChecks(std::vector<CheckInfo>& checks);

}  // namespace validate
