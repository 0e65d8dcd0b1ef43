/*
 * Turns the render options into a RenderPlan. Sample rate, block size and length come first, then
 * at most one feed per input pin from the --in file, --signal, --ramp and --set, then the timed
 * --at changes. Feeds keys the feeds by host index, refuses a pin given twice and hands them back
 * in index order. The order matters: the length is known before signals and ramps are built for
 * it, and every feed exists before --at is checked against streaming pins. Each invalid option
 * throws an InputError that names it.
 */
#include "tools/modhost/RenderPlan.h"

#include <algorithm>
#include <map>
#include <set>

#include "host/Text.h"
#include "tools/modhost/CommandError.h"
#include "tools/modhost/HostLimits.h"
#include "tools/modhost/ParseText.h"
#include "tools/modhost/PinValue.h"
#include "tools/modhost/SampleTime.h"
#include "tools/modhost/Signal.h"

namespace tools {
namespace {

// Longest render: the host's sample clock is 32 bits wide.
constexpr std::int64_t kMaxFrames = INT32_MAX;

// Collects one feed per pin and refuses a pin given twice.
class Feeds {
public:
    void Add(PinFeed feed) {
        // Keyed by hostIndex, so two options that name the same pin by different names or by
        // number still collide.
        const auto found = m_byPin.find(feed.pin->hostIndex);
        if (found != m_byPin.end()) {
            throw InputError("pin " + Quoted(feed.pin->name) + " is given twice: by " +
                             found->second.source + " and by " + feed.source);
        }
        m_byPin.emplace(feed.pin->hostIndex, std::move(feed));
    }
    const PinFeed* Find(std::int32_t pin) const {
        const auto found = m_byPin.find(pin);
        return found != m_byPin.end() ? &found->second : nullptr;
    }
    // Returned in host index order, since std::map iterates by key.
    std::vector<PinFeed> All() const {
        std::vector<PinFeed> all;
        for (const auto& entry : m_byPin) all.push_back(entry.second);
        return all;
    }

private:
    std::map<std::int32_t, PinFeed> m_byPin;
};

const host::Pin& AudioInput(const PinTable& pins, const std::string& ref,
                            const std::string& option) {
    const host::Pin& pin = *InContext(option, [&] { return &FindInput(pins, ref); });
    // Only audio pins can stream; any other pin must be held with --set.
    if (!pin.audio()) {
        throw InputError(option + ": pin " + Quoted(pin.name) +
                         " is not an audio pin; set its value with --set");
    }
    return pin;
}

// The input a signal goes to when the option names none: the first signal
// input, or the first audio input of a module whose profile names none.
const host::Pin& FirstAudioInput(const PinTable& pins, const std::string& option) {
    // Prefers SignalInputs; the first audio input serves only when that list is empty, and having
    // no audio input at all throws.
    const auto signals = pins.SignalInputs();
    if (!signals.empty()) return *signals.front();
    const auto inputs = pins.AudioInputs();
    if (inputs.empty()) throw InputError(option + ": " + pins.module() + " has no audio input");
    return *inputs.front();
}

// Channels of the --in file that feed no pin.
std::string UnusedChannels(const Sound& sound, const std::set<std::int64_t>& used) {
    std::string list;
    std::int32_t count = 0;
    // Channels count from 1, as --map writes them; for example, a 4-channel file with channels 1
    // and 3 used gives "channels 2, 4".
    for (std::int64_t channel = 1; channel <= sound.channels; ++channel) {
        if (used.count(channel) != 0) continue;
        list += (list.empty() ? "" : ", ") + std::to_string(channel);
        ++count;
    }
    if (count == 0) return "";
    return (count == 1 ? "channel " : "channels ") + list;
}

void AddFileFeeds(const RenderOptions& o, const PinTable& pins, const std::shared_ptr<Sound>& sound,
                  Feeds& feeds, std::vector<std::string>& warnings) {
    std::set<std::int64_t> used;
    const auto channelFeed = [&](const host::Pin& pin, std::int64_t channel) {
        PinFeed feed;
        feed.pin = &pin;
        feed.streaming = true;
        feed.source = "--in channel " + std::to_string(channel);
        used.insert(channel);
        // Stored zero-based for Sound::At.
        const auto c = static_cast<std::int32_t>(channel - 1);
        // Past the file's end the pin keeps streaming silence.
        feed.stream = [sound, c](std::int64_t n) {
            // For example, a file of 1000 frames in a 1500-sample render feeds silence for samples
            // 1000 to 1499.
            return n < sound->frames ? sound->At(c, n) : 0.0f;
        };
        feeds.Add(std::move(feed));
    };
    const auto warnUnused = [&] {
        const std::string unused = UnusedChannels(*sound, used);
        if (!unused.empty()) {
            // The singular form is detected from the prefix UnusedChannels writes, to choose
            // between "feeds" and "feed".
            const bool one = unused.rfind("channel ", 0) == 0;
            warnings.push_back(unused + " of --in " + Quoted(o.input) +
                               (one ? " feeds" : " feed") + " no pin (--map PIN=CHANNEL chooses)");
        }
    };
    if (o.maps.empty()) {
        // Channel 1 to the first signal input, channel 2 to the second, and
        // so on, as far as both go.
        const auto signals = pins.SignalInputs();
        if (signals.empty()) {
            // With no signal input, channel 1 goes to the first audio input.
            channelFeed(FirstAudioInput(pins, "--in"), 1);
        } else {
            // For example, three signal inputs and a stereo file feed only the first two inputs;
            // the third is left to other options or to its default.
            const std::size_t fed =
                std::min(signals.size(), static_cast<std::size_t>(sound->channels));
            for (std::size_t k = 0; k < fed; ++k) {
                channelFeed(*signals[k], static_cast<std::int64_t>(k) + 1);
            }
        }
        // Channels beyond the signal inputs, or beyond channel 1 when there is none, are reported
        // here.
        warnUnused();
        return;
    }
    for (const std::string& map : o.maps) {
        const auto parts = host::SplitAssignment(map);
        if (!parts) throw InputError("--map " + Quoted(map) + ": write PIN=CHANNEL");
        const host::Pin& pin = AudioInput(pins, parts->first, "--map " + Quoted(map));
        const auto channel = host::ParseInteger(parts->second);
        // Channels run from 1 to the file's count; 0, negative or non-integer text is refused.
        if (!channel || *channel < 1 || *channel > sound->channels) {
            throw InputError("--map " + Quoted(map) + ": " + Quoted(o.input) +
                             " has channels 1 to " + std::to_string(sound->channels));
        }
        // One channel may feed several pins; a pin mapped twice is refused by Feeds.
        channelFeed(pin, *channel);
    }
    warnUnused();
}

}  // namespace

RenderPlan PlanRender(const RenderOptions& o, const LoadedPlugin& loaded,
                      const std::shared_ptr<Sound>& sound, std::vector<std::string>& warnings) {
    const PinTable& pins = *loaded.pins;
    RenderPlan plan;
    // An explicit --rate wins; otherwise the file's rate is used, or 44100 without a file.
    if (!o.rate.empty()) {
        const auto rate = host::ParseNumber(o.rate);
        if (!rate) throw InputError("--rate " + Quoted(o.rate) + ": not a number of hertz");
        plan.sampleRate = *rate;
    } else {
        plan.sampleRate = sound != nullptr ? sound->sampleRate : 44100.0;
    }
    // The error context names the file when its rate was taken without --rate.
    CheckSampleRate(plan.sampleRate, sound != nullptr && o.rate.empty()
                                         ? "--in " + Quoted(o.input) + " is at"
                                         : "--rate");
    // This can only trip when --rate is given and differs from the file's rate.
    if (sound != nullptr && sound->sampleRate != plan.sampleRate) {
        throw InputError("--rate " + FormatNumber(plan.sampleRate) + ": " + Quoted(o.input) +
                         " is at " + FormatNumber(sound->sampleRate) +
                         " Hz and modhost does not resample");
    }
    CheckBlockSize(o.block, "--block");
    plan.blockSize = static_cast<std::int32_t>(o.block);
    if (!o.duration.empty()) {
        plan.frames = ParseSampleTime(o.duration, plan.sampleRate, "--duration");
    } else {
        // Without --duration the render takes the file's length, or one second of samples; a
        // fractional rate is truncated, so 22050.5 Hz gives 22050 frames.
        plan.frames = sound != nullptr ? sound->frames : static_cast<std::int64_t>(plan.sampleRate);
    }
    if (plan.frames < 1 || plan.frames > kMaxFrames) {
        throw InputError("--duration " + Quoted(o.duration) + ": a render lasts 1 to " +
                         std::to_string(kMaxFrames) + " samples");
    }

    Feeds feeds;
    if (sound != nullptr) {
        AddFileFeeds(o, pins, sound, feeds, warnings);
    } else if (!o.maps.empty()) {
        // --map without --in is refused rather than ignored.
        throw InputError("--map needs a sound file (--in)");
    }
    for (const std::string& text : o.signals) {
        const std::string option = "--signal " + Quoted(text);
        const SignalSpec shape = ParseSignal(text, plan.sampleRate, "--signal");
        const host::Pin& pin =
            shape.pin ? AudioInput(pins, *shape.pin, option) : FirstAudioInput(pins, option);
        // Both extremes of the signal are checked against the pin, not only its level.
        CheckVolts(pin, shape.Lowest(), option + ": lowest value");
        CheckVolts(pin, shape.Highest(), option + ": highest value");
        PinFeed feed;
        feed.pin = &pin;
        feed.streaming = true;
        feed.stream = MakeSignal(shape, plan.sampleRate, plan.frames);
        feed.source = "--signal";
        feeds.Add(std::move(feed));
    }
    for (const std::string& text : o.ramps) {
        const std::string option = "--ramp " + Quoted(text);
        // The ramp is given the render's length, so its default span covers the whole render.
        const RampSpec shape = ParseRamp(text, plan.sampleRate, plan.frames, "--ramp");
        const host::Pin& pin = AudioInput(pins, shape.pin, option);
        CheckVolts(pin, shape.from, option + ": start");
        CheckVolts(pin, shape.to, option + ": end");
        PinFeed feed;
        feed.pin = &pin;
        feed.streaming = true;
        feed.stream = MakeRamp(shape);
        feed.source = "--ramp";
        feeds.Add(std::move(feed));
    }
    // --set feeds are left non-streaming, so a pin held by --set can still take --at values.
    for (const std::string& text : o.sets) {
        const PinAssignment assignment = ParseAssignment(pins, text, "--set");
        PinFeed feed;
        feed.pin = assignment.pin;
        feed.value = assignment.value;
        feed.source = "--set";
        feeds.Add(std::move(feed));
    }
    // --at is handled last, so it sees every feed that has been added.
    for (const auto& [time, text] : o.timed) {
        const std::string option = "--at " + time;
        TimedChange change;
        change.at = ParseSampleTime(time, plan.sampleRate, "--at");
        // The time must fall before the end: in a 44100-sample render, 44099smp is accepted and
        // 44100smp is refused.
        if (change.at >= plan.frames) {
            throw InputError(option + ": past the end of the render (" +
                             FormatSeconds(plan.frames, plan.sampleRate) + ", " +
                             std::to_string(plan.frames) + " samples)");
        }
        const PinAssignment assignment = ParseAssignment(pins, text, option);
        // A pin with no feed, or one held by --set, may take timed changes; only a streaming feed
        // refuses them.
        const PinFeed* feed = feeds.Find(assignment.pin->hostIndex);
        if (feed != nullptr && feed->streaming) {
            throw InputError(option + " " + Quoted(text) + ": pin " + Quoted(assignment.pin->name) +
                             " streams from " + feed->source + " and takes no timed values");
        }
        change.pin = assignment.pin;
        change.value = assignment.value;
        plan.changes.push_back(change);
    }
    // Feeds come back in host index order, not in the order the options were given.
    plan.feeds = feeds.All();
    return plan;
}

}  // namespace tools
