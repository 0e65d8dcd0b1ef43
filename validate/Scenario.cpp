/*
 * Gives the validator's checks a common stock of sample rates, block sizes, rig options, hostile
 * and ordinary signals, and a random event driver. SendRandomEvents draws every event and signal
 * first, sorts them by time, then replays the same list to each rig, so rigs compared later see
 * identical input however many there are. The pin model of the first rig stands for all of them.
 * ProcessRandomBlocks builds on it, driving one process call per step at random sizes and offsets
 * and stopping at the first rig whose checks fail.
 */
#include "validate/Scenario.h"

#include <algorithm>
#include <climits>
#include <limits>

#include "se_sdk/EventCodes.h"
#include "se_sdk/PinCodes.h"
#include "validate/Check.h"
#include "validate/Rig.h"

namespace validate {

// A function-local static, built on the first call and returned by reference, so callers such as
// RandomRigOptions pick from it without copying.
const std::vector<float>& SampleRates() {
    static const std::vector<float> rates = {
        8000.0f,   22050.0f,  44100.0f,   48000.0f,   88200.0f,   96000.0f,  192000.0f,
        384000.0f, 768000.0f, 1234.5678f, 12345.678f, 45678.901f, 123456.78f};
    return rates;
}

const std::vector<std::int32_t>& BlockSizes() {
    static const std::vector<std::int32_t> sizes = {1, 10, 17, 256, 1024, 1536, 2027, 4096, 16384};
    return sizes;
}

std::int32_t RandomBlockSize(Random& random, std::int32_t most) {
    // One in five draws returns 1 at once; the rest take Between, which can also give 1. So 1
    // turns up somewhat more often than one in five.
    if (random.OneIn(5)) return 1;
    return random.Between(1, most);
}

RigOptions RandomRigOptions(Random& random, const std::vector<std::int32_t>& blockSizes) {
    RigOptions options;
    options.sampleRate = random.Pick(SampleRates());
    options.blockSize = random.Pick(blockSizes);
    // With the buffer exactly one block long, ProcessRandomBlocks can only pick offset 0 (size -
    // frames) when frames equals the block size.
    options.bufferFrames = options.blockSize;
    return options;
}

// Each random signal takes its own seed offset from `seed` (seed to seed + 4), so one seed
// reproduces the whole set.
std::vector<NamedSignal> HostileSignals(std::uint64_t seed) {
    const float infinity = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    return {
        {"silence", Signal::Constant(0.0f)},
        {"DC at full scale", Signal::Constant(1.0f)},
        {"negative DC", Signal::Constant(-0.75f)},
        {"full-scale noise", Signal::Noise(1.0f, seed)},
        {"subnormals", Signal::Subnormals(seed + 1)},
        {"constant subnormal", Signal::Constant(std::numeric_limits<float>::denorm_min())},
        {"NaN", Signal::Constant(nan)},
        {"+infinity", Signal::Constant(infinity)},
        {"-infinity", Signal::Constant(-infinity)},
        {"1e30", Signal::Constant(1e30f)},
        {"-1e30", Signal::Constant(-1e30f)},
        {"noise with NaN", Signal::Sprinkled(nan, seed + 2)},
        {"noise with +infinity", Signal::Sprinkled(infinity, seed + 3)},
        {"noise with 1e30", Signal::Sprinkled(1e30f, seed + 4)},
        {"largest float", Signal::Constant(std::numeric_limits<float>::max())},
    };
}

Signal RandomOrdinarySignal(Random& random) {
    // Below(4) yields 0 to 3; the default arm takes 3.
    switch (random.Below(4)) {
        case 0:
            return Signal::Constant(0.0f);
        case 1:
            return Signal::Constant(random.Uniform(-1.0f, 1.0f));
        case 2:
            return Signal::Noise(random.Uniform(0.01f, 1.0f), random.Next64());
        default:
            return Signal::Sine(random.Uniform(0.01f, 1.0f), random.Uniform(0.001f, 3.0f));
    }
}

namespace {

// A signal for audio input `pin` once an event gives it `status`.
Signal SignalFor(Random& random, const host::PinModel& roles, std::int32_t pin, std::int32_t status,
                 const EventOptions& options) {
    const host::Pin& role = roles[pin];
    // Only the streaming status gives a varying signal; any other status leaves a constant.
    const bool streaming = status == se_sdk::PIN_STATUS_STREAMING;
    if (pin == roles.mainInput()) {
        if (streaming) return Signal::Noise(random.Uniform(0.05f, 1.0f), random.Next64());
        return Signal::Constant(random.OneIn(3) ? 0.0f : random.Uniform(-1.0f, 1.0f));
    }
    // A non-main input with no stated range keeps its default when only in-range values are
    // allowed; otherwise it falls back to -1..1 below.
    if (options.inRangeOnly && !role.range) return Signal::Constant(role.DefaultSample());
    const float low = role.range ? host::VoltsToSample(role.range->low) : -1.0f;
    const float high = role.range ? host::VoltsToSample(role.range->high) : 1.0f;
    if (streaming) {
        // Noise around the middle of the range, reaching both ends.
        Signal signal = Signal::Noise(0.5f * (high - low), random.Next64());
        // The noise is spread over half the range's width and centred on its middle. For low -0.2
        // and high 0.6 that gives spread 0.4 and offset 0.2.
        signal.offset = 0.5f * (high + low);
        return signal;
    }
    return Signal::Constant(random.Uniform(low, high));
}

// Always an index outside 0..count-1. With count 5: arm 0 gives -1..-3, arm 1 gives 5..7, arm 2
// gives 5..INT_MAX, arm 3 gives INT_MIN..-1.
std::int32_t MissingPin(Random& random, std::int32_t count) {
    switch (random.Below(4)) {
        case 0:
            return -1 - random.Below(3);
        case 1:
            return count + random.Below(3);
        case 2:
            return random.Between(count, INT_MAX);
        default:
            return random.Between(INT_MIN, -1);
    }
}

}  // namespace

std::int32_t SendRandomEvents(Random& random, const std::vector<Rig*>& rigs, std::uint32_t clock,
                              std::int32_t frames, const EventOptions& options,
                              std::vector<std::uint32_t>* times) {
    if (rigs.empty()) return 0;
    const host::PinModel& roles = rigs.front()->roles();
    // Between 0 and options.most events, inclusive.
    const std::int32_t count = random.Below(options.most + 1);
    struct Planned {
        se_sdk::HostEvent event;
        bool changesSignal;
        Signal signal;
    };
    std::vector<Planned> planned;
    for (std::int32_t i = 0; i < count; ++i) {
        // Value-initialised, so changesSignal starts false for events that change no signal.
        Planned next{};
        se_sdk::HostEvent& event = next.event;
        // Reuses the previous planned time stamp. The stable sort below keeps such events in the
        // order they were drawn.
        if (!planned.empty() && random.OneIn(3)) {
            event.time_stamp = planned.back().event.time_stamp;  // several on one sample
        } else {
            // Between may return `frames` itself, placing the event at clock + frames.
            event.time_stamp = clock + static_cast<std::uint32_t>(random.Between(0, frames));
        }
        // Twenty kinds: 0 is an event of type 1, 1 is a host message, and the other 18 are pin
        // changes.
        const std::int32_t kind = random.Below(20);
        if (kind == 0) {
            event.event_type = 1;  // no action in either generation
            event.value = static_cast<std::int32_t>(random.Next32());
        } else if (kind == 1) {
            event.event_type = se_sdk::EVENT_HOST_MESSAGE;
            event.value = static_cast<std::int32_t>(random.Next32());
            event.value2 = static_cast<std::int32_t>(random.Next32());
        } else if (roles.inputs().empty() || (!options.inRangeOnly && random.OneIn(8))) {
            event.event_type = se_sdk::EVENT_PIN_CHANGE;
            // The status, 0 to 2; SignalFor compares it with the streaming status.
            event.value = random.Below(3);
            event.extra = MissingPin(random, roles.count());
        } else {
            const std::int32_t pin = random.Pick(roles.inputs());
            const host::Pin& role = roles[pin];
            event.event_type = se_sdk::EVENT_PIN_CHANGE;
            event.value = random.Below(3);
            event.extra = pin;
            if (role.datatype == se_sdk::DATATYPE_LIST) {
                event.value2 = role.choices.empty() ? 0 : random.Pick(role.choices).value;
                // A quarter of the time when not in range only, the list value is replaced by an
                // arbitrary word.
                if (!options.inRangeOnly && random.OneIn(4)) {
                    event.value2 = random.OneIn(2) ? random.Between(-3, 70000)
                                                   : static_cast<std::int32_t>(random.Next32());
                }
            } else if (role.kind == host::ValueKind::Integer && role.wordRange &&
                       (options.inRangeOnly || random.OneIn(2))) {
                event.value2 = random.Between(role.wordRange->low, role.wordRange->high);
            } else if (!role.audio()) {
                // A switch is on for any word but 0.
                event.value2 =
                    random.OneIn(2) ? random.Below(2) : static_cast<std::int32_t>(random.Next32());
            }
            // The main input's signal follows every status change; other audio inputs follow only
            // when settings are not held.
            if (role.audio() && (pin == roles.mainInput() || !options.holdSettings)) {
                next.changesSignal = true;
                next.signal = SignalFor(random, roles, pin, event.value, options);
            }
        }
        planned.push_back(next);
    }
    // Sorting after all random draws keeps the sequence of draws independent of event order and of
    // the number of rigs.
    std::stable_sort(planned.begin(), planned.end(), [](const Planned& a, const Planned& b) {
        return a.event.time_stamp < b.event.time_stamp;
    });
    for (const Planned& next : planned) {
        // Times are recorded once per event, in sorted order, not once per rig.
        if (times != nullptr) times->push_back(next.event.time_stamp);
        for (Rig* rig : rigs) {
            rig->Send(next.event);
            if (next.changesSignal) {
                rig->SetSignal(static_cast<std::int32_t>(next.event.extra), next.signal,
                               next.event.time_stamp);
            }
        }
    }
    // Counts every planned event, including messages and changes to pins that do not exist.
    return count;
}

// Draws one value per control pin and gives that same constant to every rig. Ranged pins get a
// value inside their range; unranged ones get their default, or -1..1 when not in range only.
void SetRandomSettings(Random& random, const std::vector<Rig*>& rigs, bool inRangeOnly) {
    if (rigs.empty()) return;
    const host::PinModel& roles = rigs.front()->roles();
    for (const std::int32_t pin : roles.controls()) {
        const host::Pin& role = roles[pin];
        float value = role.DefaultSample();
        if (role.range) {
            value = random.Uniform(host::VoltsToSample(role.range->low),
                                   host::VoltsToSample(role.range->high));
        } else if (!inRangeOnly) {
            value = random.Uniform(-1.0f, 1.0f);
        }
        for (Rig* rig : rigs) rig->SetSignal(pin, Signal::Constant(value));
    }
}

// Keeps the audio inputs whose role is MainInput, in the order audioInputs() gives them.
std::vector<std::int32_t> SignalInputs(const host::PinModel& roles) {
    std::vector<std::int32_t> signals;
    for (const std::int32_t pin : roles.audioInputs()) {
        if (roles[pin].role == host::PinRole::MainInput) signals.push_back(pin);
    }
    return signals;
}

void StreamInput(const std::vector<Rig*>& rigs, std::int32_t pin, const Signal& signal) {
    for (Rig* rig : rigs) {
        // Sends the streaming status with word 0 at each rig's own clock, then sets the signal.
        rig->SendPinChange(pin, se_sdk::PIN_STATUS_STREAMING, 0, rig->Clock());
        rig->SetSignal(pin, signal);
    }
}

void StreamMainInput(const std::vector<Rig*>& rigs, const Signal& signal) {
    for (Rig* rig : rigs) {
        const std::int32_t main = rig->roles().mainInput();
        // A negative index means that rig has no main input, so it is skipped. Unlike the other
        // helpers, this one uses each rig's own pin model.
        if (main >= 0) StreamInput({rig}, main, signal);
    }
}

bool ProcessRandomBlocks(CheckContext& context, const std::vector<Rig*>& rigs, std::int32_t calls,
                         const EventOptions& options, std::string* failure) {
    if (rigs.empty()) return true;
    Random& random = context.random();
    // The first rig's buffer length is used for all rigs. With size 4096 and frames 1000, the
    // offset is drawn from 0..3096, so the block always fits.
    const std::int32_t size = rigs.front()->instance().BufferFrames();
    for (std::int32_t call = 0; call < calls; ++call) {
        context.NextStep();
        const std::int32_t frames = RandomBlockSize(random, std::min<std::int32_t>(size, 2048));
        const std::int32_t offset = random.Between(0, size - frames);
        // Events are timed from the first rig's clock, so the rigs' clocks must stay alike.
        SendRandomEvents(random, rigs, rigs.front()->Clock(), frames, options);
        // A host may send a resume at any time, asleep or not.
        const bool resume = random.OneIn(20);
        // The index is drawn on every call, resume or not, so the random sequence does not depend
        // on whether a resume is sent.
        const std::int32_t index = random.Between(-1, 3);
        for (Rig* rig : rigs) {
            if (resume) rig->instance().Resume(index);
            // Returns at the first rig that fails; the rigs after it skip this call.
            if (!rig->Process(offset, frames, failure)) return false;
        }
    }
    return true;
}

}  // namespace validate
