// One sample buffer for every audio pin of a module, made once, in the form
// Driver::SetPins binds them: an address per host pin, null for the pins
// that carry no samples.
#pragma once

#include <cstdint>
#include <vector>

#include "host/PinModel.h"

namespace host {

class PinBuffers {
public:
    PinBuffers() = default;
    // `frames` samples, all 0, for each audio pin of `pins`.
    PinBuffers(const PinModel& pins, std::int32_t frames);

    std::int32_t frames() const { return m_frames; }
    // Null for pins without samples and for indices outside the pins.
    float* operator[](std::int32_t pin) const {
        if (pin < 0 || pin >= static_cast<std::int32_t>(m_addresses.size())) return nullptr;
        return m_addresses[static_cast<std::size_t>(pin)];
    }
    float* const* addresses() const { return m_addresses.data(); }
    // Points `pin` at `data` instead (null: its own samples again); the
    // addresses keep their place, so a driver bound to them sees the change.
    void Rebind(std::int32_t pin, float* data) {
        const auto p = static_cast<std::size_t>(pin);
        m_addresses[p] = data != nullptr ? data : m_samples[p].data();
    }

private:
    std::int32_t m_frames = 0;
    std::vector<std::vector<float>> m_samples;  // one allocation each, so a sanitizer sees overruns
    std::vector<float*> m_addresses;            // by host pin
};

}  // namespace host
