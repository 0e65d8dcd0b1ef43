/*
 * Gives each validation check its working context and holds the registry of every check. A
 * CheckContext binds the plug-in, one module's description, its pin roles, the strictness, the
 * check's name and random streams derived from the run's seed and that name. Checks end by
 * returning Pass, Warn, Fail or Skip, which name the result and attach the current step to
 * failures and warnings. AllChecks gathers the check groups once, in a fixed order, and returns
 * that same list on every call.
 */
#include "validate/Check.h"

#include <utility>

#include "host/Plugin.h"
#include "validate/Scenario.h"

namespace validate {

// Prefers main, then getModuleProperties, then makeModule; when all three are null the result is
// null.
const void* CheckContext::ModuleEntry() const {
    const host::Entries& entries = m_plugin.entries();
    if (entries.main != nullptr) return reinterpret_cast<const void*>(entries.main);
    if (entries.getModuleProperties != nullptr) {
        return reinterpret_cast<const void*>(entries.getModuleProperties);
    }
    return reinterpret_cast<const void*>(entries.makeModule);
}

// The guard seed comes from a second stream keyed by the check name plus " guards". Because it is
// kept apart from m_random, drawing guard values never advances the check's own sequence.
CheckContext::CheckContext(const host::Plugin& plugin, const host::ModuleDescription& description,
                           std::int32_t strictness, std::uint64_t seed,
                           const std::string& checkName)
    : m_plugin(plugin),
      m_description(description),
      m_roles(host::PinModel(description)),
      m_strictness(strictness),
      m_name(checkName),
      m_random(Random::ForCheck(seed, checkName)),
      m_guardSeed(Random::ForCheck(seed, checkName + " guards").Next64()) {}

// Once signals are named, only the inputs SignalInputs picks from the roles are streamed;
// otherwise every audio input is.
std::vector<std::int32_t> CheckContext::StreamedInputs() const {
    return m_signalsNamed ? SignalInputs(m_roles) : m_roles.audioInputs();
}

CheckResult CheckContext::Result(CheckStatus status, std::string message) const {
    CheckResult result;
    result.name = m_name;
    result.status = status;
    result.message = std::move(message);
    // Passed and skipped results carry no step; only failures and warnings record where they
    // happened.
    if (status == CheckStatus::Failed || status == CheckStatus::Warning) result.step = m_step;
    return result;
}

CheckResult CheckContext::Pass(std::string message) const {
    return Result(CheckStatus::Passed, std::move(message));
}
CheckResult CheckContext::Warn(std::string message) const {
    return Result(CheckStatus::Warning, std::move(message));
}
CheckResult CheckContext::Fail(std::string message) const {
    return Result(CheckStatus::Failed, std::move(message));
}
CheckResult CheckContext::Skip(std::string reason) const {
    return Result(CheckStatus::Skipped, std::move(reason));
}

const std::vector<CheckInfo>& AllChecks() {
    // A function-local static is built once, and C++11 makes that first initialization
    // thread-safe. Checks appear grouped in the order of these calls.
    static const std::vector<CheckInfo> checks = [] {
        std::vector<CheckInfo> all;
        AddDescriptionChecks(all);
        AddLifecycleChecks(all);
        AddProcessingChecks(all);
        AddOutputChecks(all);
        AddSettingChecks(all);
        AddRealtimeChecks(all);
        AddSleepChecks(all);
        return all;
    }();
    return checks;
}

}  // namespace validate
