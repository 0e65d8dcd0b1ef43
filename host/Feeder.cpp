/*
 * Builds a module instance through a Driver, sizes a buffer for each audio pin and opens it, then
 * feeds the inputs run by run. Stream and Hold keep each input's state in its Feed. Once the first
 * run's events are sent, they also send pin changes through the driver. Held audio samples wait in
 * m_steps until FillHeld writes them into the buffers from their own sample on. Run sends the
 * opening events once and refills held inputs only while m_heldFilled is false. It then processes
 * and keeps each output's last sample, so a call skipped for sleep repeats it.
 */
#include "host/Feeder.h"

#include <algorithm>
#include <cstring>

#include "host/ClockDistance.h"
#include "se_sdk/PinCodes.h"

namespace host {

std::unique_ptr<Feeder> Feeder::Create(const Entries& entries, const FeederOptions& options) {
    if (options.blockSize < 1) return nullptr;
    void* record = CreateModule(entries, false, Driver::Callback(), options.moduleIndex);
    std::unique_ptr<Feeder> feeder(new Feeder(entries.generation, record, options));
    // A driver that holds no record made the constructor return before reading pins or opening, so
    // Create answers null and the unique_ptr destroys the half-made feeder.
    if (feeder->m_driver.closed()) return nullptr;
    return feeder;
}

Feeder::Feeder(Generation generation, void* record, const FeederOptions& options)
    : m_driver(generation, record, [&] {
          DriverOptions driverOptions;
          driverOptions.startClock = options.startClock;
          // Sleep is honoured, so Process may answer false without calling the module; Run then
          // holds the outputs.
          driverOptions.honourSleep = true;
          return driverOptions;
      }()) {
    if (m_driver.closed()) return;
    const std::vector<PinDescription> descriptions = m_driver.ReadPins();
    const std::int32_t pinCount = HostPinCount(descriptions);
    m_pins = PinModel(descriptions, pinCount);
    m_buffers = PinBuffers(m_pins, options.blockSize);
    m_feeds.assign(static_cast<std::size_t>(pinCount), {});
    for (const Pin& pin : m_pins.pins()) {
        Feed& feed = m_feeds[static_cast<std::size_t>(pin.hostIndex)];
        feed.sample = pin.DefaultSample();
        feed.word = pin.defaultWord;
    }
    m_last.assign(static_cast<std::size_t>(pinCount), 0.0f);
    // Room for one change of every pin and the first run's events, besides
    // what the owner asked for.
    const std::int32_t room = pinCount + std::max(options.changeRoom, 0);
    // Example: 3 pins and changeRoom 2 give 5 step slots and 8 held events, the extra 3 covering
    // the one event per input that Begin sends.
    m_stepRoom = static_cast<std::size_t>(room);
    m_steps.reserve(m_stepRoom);
    m_driver.ReserveEvents(room + pinCount);
    m_variables.assign(static_cast<std::size_t>(pinCount), nullptr);
    for (const PinDescription& d : descriptions) {
        // Only audio pins keep a variable, which makes them Bindable; a hostIndex outside the pin
        // count is skipped.
        if (d.hostIndex >= 0 && d.hostIndex < pinCount && m_pins[d.hostIndex].audio()) {
            m_variables[static_cast<std::size_t>(d.hostIndex)] = d.variable;
        }
    }
    m_driver.SetPins(descriptions, pinCount, m_buffers.addresses());
    m_driver.Start(options.sampleRate, options.blockSize);
}

Feeder::~Feeder() = default;  // the driver closes the module

void Feeder::Stream(std::int32_t pin, std::uint32_t at) {
    if (pin < 0 || pin >= m_pins.count() || !m_pins[pin].input()) return;
    Feed& feed = m_feeds[static_cast<std::size_t>(pin)];
    // Before Begin only the state is noted, since Begin sends each input's status; a pin already
    // streaming sends nothing again.
    if (m_started && !feed.streaming) {
        m_driver.PinChange(pin, se_sdk::PIN_STATUS_STREAMING, 0, at);
    }
    feed.streaming = true;
    feed.filled = false;
    // Makes the next Run call FillHeld, which works out m_heldFilled again.
    m_heldFilled = false;
    // A held sample still to come no longer applies.
    m_steps.erase(std::remove_if(m_steps.begin(), m_steps.end(),
                                 [pin](const Step& step) { return step.pin == pin; }),
                  m_steps.end());
}

bool Feeder::Hold(std::int32_t pin, float sample, std::int32_t word, std::uint32_t at) {
    if (pin < 0 || pin >= m_pins.count() || !m_pins[pin].input()) return false;
    m_heldFilled = false;
    Feed& feed = m_feeds[static_cast<std::size_t>(pin)];
    const bool audio = m_pins[pin].audio();
    if (!m_started) {
        feed.streaming = false;
        feed.sample = sample;
        feed.filled = false;
        feed.word = word;
        return true;
    }
    // An audio change needs a step slot; when the reserved slots are full, the change is dropped
    // before any event is sent, so m_steps never grows past its reservation.
    if (audio && m_steps.size() == m_stepRoom) return false;
    // The buffer still holds the caller's streamed samples, so the new sample must fill it from
    // the run's start: filled false forces a full rewrite.
    if (feed.streaming) {
        // What streamed before the change in its run is replaced too.
        feed.sample = sample;
        feed.filled = false;
    }
    feed.streaming = false;
    if (audio) {
        m_steps.push_back({at, pin, sample});
        // An audio change carries no value word; the new sample reaches the module through the
        // buffer.
        m_driver.PinChange(pin, se_sdk::PIN_STATUS_ONE_CHANGE, 0, at);
    } else {
        feed.word = word;
        m_driver.PinChange(pin, se_sdk::PIN_STATUS_ONE_CHANGE, word, at);
    }
    return true;
}

void Feeder::Begin() {
    if (m_started) return;
    const std::uint32_t now = m_driver.Clock();
    for (const std::int32_t pin : m_pins.inputs()) {
        const Feed& feed = m_feeds[static_cast<std::size_t>(pin)];
        if (feed.streaming) {
            m_driver.PinChange(pin, se_sdk::PIN_STATUS_STREAMING, 0, now);
        } else {
            m_driver.PinChange(pin, se_sdk::PIN_STATUS_ONE_CHANGE,
                               m_pins[pin].audio() ? 0 : feed.word, now);
        }
    }
    m_started = true;
}

// Each held audio input's buffer holds the sample in force at every sample
// of the run: its last one, then each step due within the run from its own
// sample on, in time order (equal times in the order given).
void Feeder::FillHeld(std::int32_t frames) {
    const std::uint32_t start = m_driver.Clock();
    for (const std::int32_t pin : m_pins.audioInputs()) {
        Feed& feed = m_feeds[static_cast<std::size_t>(pin)];
        // m_steps.empty() covers every pin, so a filled buffer is still rescanned while any step
        // waits.
        if (feed.streaming || (feed.filled && m_steps.empty())) continue;
        float* buffer = m_buffers[pin];
        std::int32_t filled = 0;
        bool stepped = false;
        for (;;) {
            // The earliest step of this pin due before the run's end.
            auto next = m_steps.end();
            // Steps due at or after the run's end stay for a later run.
            std::int32_t nextAt = frames;
            for (auto step = m_steps.begin(); step != m_steps.end(); ++step) {
                if (step->pin != pin) continue;
                // A step already past counts as due at the run's first sample.
                const std::int32_t at = std::max(ClockDistance(start, step->at), 0);
                if (at < nextAt) {
                    next = step;
                    nextAt = at;
                }
            }
            if (next == m_steps.end()) {
                // Unchanged since the buffer was filled whole: nothing to write.
                if (feed.filled && !stepped) break;
                // Fills to the buffer's full length, not just `frames`. Example: frames 64 and one
                // step at 10 give 0–9 the old sample and 10 onward the new one, with filled left
                // false. The next run rewrites the whole buffer and sets filled, after which runs
                // skip this pin.
                std::fill(buffer + filled, buffer + m_buffers.frames(), feed.sample);
                feed.filled = filled == 0;
                break;
            }
            // Two steps at the same sample give an empty fill, and the later one given wins.
            std::fill(buffer + filled, buffer + std::max(filled, nextAt), feed.sample);
            filled = std::max(filled, nextAt);
            feed.sample = next->sample;
            feed.filled = false;
            stepped = true;
            m_steps.erase(next);
        }
    }
    // m_heldFilled is true only when no steps wait and every audio input is streaming or whole.
    bool all = m_steps.empty();
    for (const std::int32_t pin : m_pins.audioInputs()) {
        const Feed& feed = m_feeds[static_cast<std::size_t>(pin)];
        all = all && (feed.streaming || feed.filled);
    }
    m_heldFilled = all;
}
bool Feeder::Run(std::int32_t frames) {
    // An out-of-range length or a closed module makes no call and answers false.
    if (frames < 1 || frames > m_buffers.frames() || m_driver.closed()) return false;
    if (!m_started) Begin();
    if (!m_heldFilled) FillHeld(frames);
    const bool called = m_driver.Process(0, frames);
    for (const std::int32_t pin : m_pins.audioOutputs()) {
        float* buffer = m_buffers[pin];
        float& last = m_last[static_cast<std::size_t>(pin)];
        if (called) {
            last = buffer[frames - 1];
        } else {
            // A sleeping module left its outputs unwritten, so they repeat the last sample of its
            // last call.
            std::fill(buffer, buffer + frames, last);
        }
    }
    return called;
}

}  // namespace host
