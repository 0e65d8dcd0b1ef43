// The vocabulary the validator's checks share: the sample rates and block
// sizes they run at, the hostile signals they feed, and random timed events
// sent alike to one or more rigs, with the signals those events imply.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "validate/Random.h"
#include "validate/Rig.h"
#include "validate/Signal.h"

namespace validate {

class CheckContext;

// The usual rates from 8 kHz to 768 kHz, then the odd ones.
const std::vector<float>& SampleRates();
// The fixed block sizes every module must handle.
const std::vector<std::int32_t>& BlockSizes();
// A block size from 1 to `most`, one in five of them 1.
std::int32_t RandomBlockSize(Random& random, std::int32_t most = 2048);
// A rate of SampleRates() and a block size of `blockSizes`, both at random,
// in buffers of exactly one block.
RigOptions RandomRigOptions(Random& random, const std::vector<std::int32_t>& blockSizes);

struct NamedSignal {
    std::string name;
    Signal signal;
};
// Silence, DC, full-scale noise, subnormals, NaN, infinities, 1e30 and
// noise sprinkled with them.
std::vector<NamedSignal> HostileSignals(std::uint64_t seed);
// Finite, ordinary signals: silence, DC, noise and sines up to full scale.
Signal RandomOrdinarySignal(Random& random);

struct EventOptions {
    // Only existing pins, list values the lists offer, integer values within
    // the range their pins state, and setting inputs (the audio inputs but
    // the main one) within the range they state, or at their defaults when
    // they state none. Otherwise also events for pins that do not exist, list
    // and integer values out of range, and settings anywhere from -1 to 1
    // where they state no range.
    bool inRangeOnly = false;
    // Setting inputs keep their signals whatever their status.
    bool holdSettings = false;
    std::int32_t most = 4;  // events per block at most
};

// Sends the same random events to every rig, each at a time from `clock` to
// `clock + frames` (those at the very end wait for the next block), several
// sometimes on one sample: pin changes with statuses 0, 1 and 2, list
// values, and messages the modules may ignore. An audio input that starts
// streaming carries a varying signal from the event's time on, one that
// stops holds a constant. Answers the number of events sent to each rig;
// their times go to `times` when given.
std::int32_t SendRandomEvents(Random& random, const std::vector<Rig*>& rigs, std::uint32_t clock,
                              std::int32_t frames, const EventOptions& options,
                              std::vector<std::uint32_t>* times = nullptr);

// Sets every setting input of every rig to the same constant from its clock
// on: within the range the setting states, else its default (`inRangeOnly`)
// or anywhere from -1 to 1.
void SetRandomSettings(Random& random, const std::vector<Rig*>& rigs, bool inRangeOnly);

// The audio inputs that carry signals, in pin order: those the profile
// names, else the first audio input.
std::vector<std::int32_t> SignalInputs(const host::PinModel& roles);

// Sets audio input `pin` streaming `signal` on every rig from its clock on.
void StreamInput(const std::vector<Rig*>& rigs, std::int32_t pin, const Signal& signal);

// Sets the main input streaming on every rig from its clock on, with the
// same `signal`.
void StreamMainInput(const std::vector<Rig*>& rigs, const Signal& signal);

// `calls` process calls of random sizes at random offsets inside the rigs'
// buffers (which must be alike), each with random events, alike for every
// rig, one step each. False with `failure` set at the first call a rig's
// checks reject.
bool ProcessRandomBlocks(CheckContext& context, const std::vector<Rig*>& rigs, std::int32_t calls,
                         const EventOptions& options, std::string* failure);

}  // namespace validate
