/*
 * Gives each audio pin its own zeroed vector of `frames` samples and records its address by host
 * index; every other pin's address stays null.
 */
#include "host/PinBuffers.h"

namespace host {

PinBuffers::PinBuffers(const PinModel& pins, std::int32_t frames) : m_frames(frames) {
    m_samples.assign(pins.pins().size(), {});
    m_addresses.assign(pins.pins().size(), nullptr);
    for (const Pin& pin : pins.pins()) {
        if (!pin.audio()) continue;
        const auto p = static_cast<std::size_t>(pin.hostIndex);
        m_samples[p].assign(static_cast<std::size_t>(frames), 0.0f);
        m_addresses[p] = m_samples[p].data();
    }
}

}  // namespace host
