// A module instance fed as the host feeds its pins, for every host of the
// modules that runs audio through one (modhost's renderer, the LV2 wrapper).
//
// The policy:
// - Each input pin is either streaming (its buffer is filled by the caller
//   for every run) or held at a value (an audio pin's buffer holds a
//   constant sample; a list or other value pin holds a value word).
// - The first run opens with one event per described input pin, at the
//   run's first sample: a streaming pin gets status streaming, a held pin a
//   one-off change carrying its value. Until then every input is held at its
//   default (the pin model's) unless Stream or Hold said otherwise.
// - After the first run, Hold is a one-off change at the sample it names and
//   Stream a change to streaming there; a held audio pin's buffer takes the
//   new sample from that sample on (one already past takes it at the next
//   run's start; a pin that streamed before holds it from its run's start).
// - A module that asks to sleep is not called while no event is due; its
//   outputs then hold their last sample.
//
// Every audio pin has a buffer of `blockSize` samples (PinBuffers), bound
// to the module before open. Once made, a Feeder allocates nothing, takes no
// lock and makes no system call in Hold, Stream or Run, as long as no more
// changes wait at once than `changeRoom` allows (see Driver.h for the
// module's side of that promise).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "host/Driver.h"
#include "host/PinBuffers.h"
#include "host/PinModel.h"

namespace host {

struct FeederOptions {
    float sampleRate = 44100.0f;
    std::int32_t blockSize = 1024;  // the most samples a run may ask for
    std::int32_t changeRoom = 0;    // changes that may wait at once besides one per pin
    std::uint32_t startClock = 0;
    std::int32_t moduleIndex = 0;  // which module of the library (Plugin::ModuleCount)
};

class Feeder {
public:
    // Creates the module through `entries`, reads its pins, binds their
    // buffers and opens it. Null when no module is made. [host thread]
    static std::unique_ptr<Feeder> Create(const Entries& entries, const FeederOptions& options);
    ~Feeder();  // closes the module
    Feeder(const Feeder&) = delete;
    Feeder& operator=(const Feeder&) = delete;

    const PinModel& pins() const { return m_pins; }
    Driver& driver() { return m_driver; }
    std::int32_t blockSize() const { return m_buffers.frames(); }
    std::uint32_t Clock() const { return m_driver.Clock(); }

    // An audio pin's buffer: an input to fill before a run (streaming pins),
    // an output to read after one. Null for other pins.
    float* Buffer(std::int32_t pin) { return m_buffers[pin]; }
    const float* Buffer(std::int32_t pin) const { return m_buffers[pin]; }

    // Whether `pin`'s samples can be the caller's own: an audio pin whose
    // module keeps its buffer address in a variable the host writes (a
    // module that asked for the address at open keeps what it was told).
    bool Bindable(std::int32_t pin) const {
        return pin >= 0 && pin < m_pins.count() &&
               m_variables[static_cast<std::size_t>(pin)] != nullptr;
    }
    // From the next run on, `pin` reads (an input) or writes (an output) the
    // caller's `data`, at least as many samples as a run asks for, instead of
    // the feeder's buffer; null: the feeder's buffer again. Buffer() answers
    // `data` meanwhile. Only for a Bindable pin that is not held. [audio thread]
    void Bind(std::int32_t pin, float* data) {
        if (!Bindable(pin)) return;
        m_buffers.Rebind(pin, data);
        float* address = m_buffers[pin];
        std::memcpy(m_variables[static_cast<std::size_t>(pin)], &address, sizeof address);
    }

    // `pin` streams from clock `at` on. [audio thread]
    void Stream(std::int32_t pin, std::uint32_t at);
    // `pin` is held from clock `at` on: an audio pin at `sample`, any other
    // input at `word`. False when no room is left for the change (it is
    // dropped). [audio thread]
    bool Hold(std::int32_t pin, float sample, std::int32_t word, std::uint32_t at);
    bool streaming(std::int32_t pin) const {
        return m_feeds[static_cast<std::size_t>(pin)].streaming;
    }

    // Sends the first run's events now, so that changes made after it follow
    // them; Run does it itself when it has not been done. [audio thread]
    void Begin();

    // Runs `frames` samples (1 to blockSize) from the buffers' start: sends
    // what is due, fills the held audio inputs, calls the module, and holds
    // the outputs of a module that slept. Answers whether the module was
    // called. [audio thread]
    bool Run(std::int32_t frames);

private:
    struct Feed {
        bool streaming = false;
        float sample = 0.0f;  // held audio pins: the sample in force
        bool filled = false;  // the whole buffer holds `sample`
        std::int32_t word = 0;
    };
    struct Step {
        std::uint32_t at = 0;
        std::int32_t pin = 0;
        float sample = 0.0f;
    };

    Feeder(Generation generation, void* record, const FeederOptions& options);
    void FillHeld(std::int32_t frames);

    Driver m_driver;
    PinModel m_pins;
    PinBuffers m_buffers;
    std::vector<void*> m_variables;  // by pin: where the module keeps a bindable pin's address
    std::vector<Feed> m_feeds;       // by pin
    std::vector<float> m_last;       // by pin: an output's last sample
    std::vector<Step> m_steps;       // held audio samples still to come, in the order given
    std::size_t m_stepRoom = 0;
    bool m_heldFilled = false;  // every held audio input's buffer holds its sample whole
    bool m_started = false;     // the first run's events are sent
};

}  // namespace host
