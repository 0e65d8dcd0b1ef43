/*
 * Maps description indices to host pin numbers. Skipped descriptions carry hostIndex -1 and the
 * rest are counted by HostPinCount. ForHostPin finds the description bound to a host pin and falls
 * back to a repeating last description.
 */
#include "host/Description.h"

#include "se_sdk/ModuleRecord.h"

namespace host {

bool IsSkipped(Generation generation, std::int32_t flags) {
    // Only generation 2 skips, and PIN_FLAG_KEEP overrides PIN_FLAG_SKIP.
    return generation == Generation::Two && (flags & se_sdk::PIN_FLAG_SKIP) != 0 &&
           (flags & se_sdk::PIN_FLAG_KEEP) == 0;
}

std::int32_t HostPinCount(const std::vector<PinDescription>& pins) {
    std::int32_t count = 0;
    for (const PinDescription& pin : pins) {
        if (pin.hostIndex >= 0) ++count;
    }
    return count;
}

const PinDescription* ForHostPin(const std::vector<PinDescription>& pins, std::int32_t hostIndex) {
    if (hostIndex < 0) return nullptr;
    for (const PinDescription& pin : pins) {
        if (pin.hostIndex == hostIndex) return &pin;
    }
    // Pins past the described ones repeat the last description when it says so.
    if (pins.empty() || hostIndex < HostPinCount(pins)) return nullptr;
    const PinDescription& last = pins.back();
    if (last.hostIndex < 0 || (last.flags & se_sdk::PIN_FLAG_REPEATING) == 0) return nullptr;
    return &last;
}

std::int32_t ModuleDescription::HostPinCount() const { return host::HostPinCount(pins); }

const PinDescription* ModuleDescription::ForHostPin(std::int32_t hostIndex) const {
    return host::ForHostPin(pins, hostIndex);
}

}  // namespace host
