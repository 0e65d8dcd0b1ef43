// modhost render PLUGIN -o FILE ...: audio through the plug-in into a sound file.
#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tools/modhost/Command.h"
#include "tools/modhost/CommandError.h"
#include "tools/modhost/CrashExit.h"
#include "tools/modhost/HostLimits.h"
#include "tools/modhost/LevelMeter.h"
#include "tools/modhost/LoadedPlugin.h"
#include "tools/modhost/ParseText.h"
#include "tools/modhost/PinValue.h"
#include "tools/modhost/Progress.h"
#include "tools/modhost/Renderer.h"
#include "tools/modhost/RunCommand.h"
#include "tools/modhost/SampleTime.h"
#include "tools/modhost/Signal.h"
#include "tools/modhost/SoundFile.h"

namespace tools {
namespace {

// Longest render: the host's sample clock is 32 bits wide.
constexpr std::int64_t kMaxFrames = INT32_MAX;

struct RenderOptions {
    std::string plugin;
    std::string output;
    std::string input;
    std::vector<std::string> maps;
    std::vector<std::string> signals;
    std::vector<std::string> ramps;
    std::vector<std::string> sets;
    std::vector<std::pair<std::string, std::string>> timed;
    std::string rate;
    std::int64_t block = 1024;
    std::string duration;
    std::string format;
    std::string encoding;
    bool quiet = false;
};

// Collects one feed per pin and refuses a pin given twice.
class Feeds {
public:
    void Add(PinFeed feed) {
        const auto found = m_byPin.find(feed.pin->index);
        if (found != m_byPin.end()) {
            throw InputError("pin " + Quoted(feed.pin->name) + " is given twice: by " +
                             found->second.source + " and by " + feed.source);
        }
        m_byPin.emplace(feed.pin->index, std::move(feed));
    }
    const PinFeed* Find(std::int32_t pin) const {
        const auto found = m_byPin.find(pin);
        return found != m_byPin.end() ? &found->second : nullptr;
    }
    std::vector<PinFeed> All() const {
        std::vector<PinFeed> all;
        for (const auto& entry : m_byPin) all.push_back(entry.second);
        return all;
    }

private:
    std::map<std::int32_t, PinFeed> m_byPin;
};

const PinRef& AudioInput(const PinTable& pins, const std::string& ref, const std::string& option) {
    const PinRef& pin = *InContext(option, [&] { return &FindInput(pins, ref); });
    if (!pin.audio) {
        throw InputError(option + ": pin " + Quoted(pin.name) +
                         " is not an audio pin; set its value with --set");
    }
    return pin;
}

const PinRef& FirstAudioInput(const PinTable& pins, const std::string& option) {
    const auto inputs = pins.AudioInputs();
    if (inputs.empty()) throw InputError(option + ": " + pins.module() + " has no audio input");
    return *inputs.front();
}

// Channels of the --in file that feed no pin.
std::string UnusedChannels(const Sound& sound, const std::set<std::int64_t>& used) {
    std::string list;
    std::int32_t count = 0;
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
    const auto channelFeed = [&](const PinRef& pin, std::int64_t channel) {
        PinFeed feed;
        feed.pin = &pin;
        feed.streaming = true;
        feed.source = "--in channel " + std::to_string(channel);
        used.insert(channel);
        const auto c = static_cast<std::int32_t>(channel - 1);
        // Past the file's end the pin keeps streaming silence.
        feed.stream = [sound, c](std::int64_t n) {
            return n < sound->frames ? sound->At(c, n) : 0.0f;
        };
        feeds.Add(std::move(feed));
    };
    const auto warnUnused = [&] {
        const std::string unused = UnusedChannels(*sound, used);
        if (!unused.empty()) {
            warnings.push_back(unused + " of --in " + Quoted(o.input) +
                               " feed no pin (--map PIN=CHANNEL chooses)");
        }
    };
    if (o.maps.empty()) {
        channelFeed(FirstAudioInput(pins, "--in"), 1);
        warnUnused();
        return;
    }
    for (const std::string& map : o.maps) {
        const auto parts = SplitAssignment(map);
        if (!parts) throw InputError("--map " + Quoted(map) + ": write PIN=CHANNEL");
        const PinRef& pin = AudioInput(pins, parts->first, "--map " + Quoted(map));
        const auto channel = ParseInteger(parts->second);
        if (!channel || *channel < 1 || *channel > sound->channels) {
            throw InputError("--map " + Quoted(map) + ": " + Quoted(o.input) +
                             " has channels 1 to " + std::to_string(sound->channels));
        }
        channelFeed(pin, *channel);
    }
    warnUnused();
}

RenderPlan Plan(const RenderOptions& o, const LoadedPlugin& loaded,
                const std::shared_ptr<Sound>& sound, std::vector<std::string>& warnings) {
    const PinTable& pins = *loaded.pins;
    RenderPlan plan;
    if (!o.rate.empty()) {
        const auto rate = ParseNumber(o.rate);
        if (!rate) throw InputError("--rate " + Quoted(o.rate) + ": not a number of hertz");
        plan.sampleRate = *rate;
    } else {
        plan.sampleRate = sound != nullptr ? sound->sampleRate : 44100.0;
    }
    CheckSampleRate(plan.sampleRate, sound != nullptr && o.rate.empty()
                                         ? "--in " + Quoted(o.input) + " is at"
                                         : "--rate");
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
        throw InputError("--map needs a sound file (--in)");
    }
    for (const std::string& text : o.signals) {
        const std::string option = "--signal " + Quoted(text);
        const SignalSpec shape = ParseSignal(text, plan.sampleRate, "--signal");
        const PinRef& pin =
            shape.pin ? AudioInput(pins, *shape.pin, option) : FirstAudioInput(pins, option);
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
        const RampSpec shape = ParseRamp(text, plan.sampleRate, plan.frames, "--ramp");
        const PinRef& pin = AudioInput(pins, shape.pin, option);
        CheckVolts(pin, shape.from, option + ": start");
        CheckVolts(pin, shape.to, option + ": end");
        PinFeed feed;
        feed.pin = &pin;
        feed.streaming = true;
        feed.stream = MakeRamp(shape);
        feed.source = "--ramp";
        feeds.Add(std::move(feed));
    }
    for (const std::string& text : o.sets) {
        const PinAssignment assignment = ParseAssignment(pins, text, "--set");
        PinFeed feed;
        feed.pin = assignment.pin;
        feed.value = assignment.value;
        feed.source = "--set";
        feeds.Add(std::move(feed));
    }
    for (const auto& [time, text] : o.timed) {
        const std::string option = "--at " + time;
        TimedChange change;
        change.at = ParseSampleTime(time, plan.sampleRate, "--at");
        if (change.at >= plan.frames) {
            throw InputError(option + ": past the end of the render (" +
                             FormatSeconds(plan.frames, plan.sampleRate) + ", " +
                             std::to_string(plan.frames) + " samples)");
        }
        const PinAssignment assignment = ParseAssignment(pins, text, option);
        const PinFeed* feed = feeds.Find(assignment.pin->index);
        if (feed != nullptr && feed->streaming) {
            throw InputError(option + " " + Quoted(text) + ": pin " + Quoted(assignment.pin->name) +
                             " streams from " + feed->source + " and takes no timed values");
        }
        change.pin = assignment.pin;
        change.value = assignment.value;
        plan.changes.push_back(change);
    }
    plan.feeds = feeds.All();
    return plan;
}

// Which input pins the render feeds and from where, for the summary; a
// warning when the first audio input, the module's main one, is fed by
// nothing while other pins stream.
std::string FedPins(const RenderPlan& plan, const PinTable& pins,
                    std::vector<std::string>& warnings) {
    std::string text;
    bool streams = false;
    for (const PinFeed& feed : plan.feeds) {
        text += (text.empty() ? "" : ", ") + Quoted(feed.pin->name) + " from " + feed.source;
        streams = streams || feed.streaming;
    }
    for (const TimedChange& change : plan.changes) {
        bool listed = false;
        for (const PinFeed& feed : plan.feeds) listed = listed || feed.pin == change.pin;
        if (!listed) {
            text += (text.empty() ? "" : ", ") + Quoted(change.pin->name) + " from --at";
        }
    }
    const auto inputs = pins.AudioInputs();
    if (!inputs.empty() && streams) {
        bool fed = false;
        for (const PinFeed& feed : plan.feeds) fed = fed || feed.pin == inputs.front();
        if (!fed) {
            warnings.push_back("the main input " + Quoted(inputs.front()->name) +
                               " is fed by nothing and holds its default; feed it with --in "
                               "(--map), --signal, --ramp or --set");
        }
    }
    return text.empty() ? "nothing (every input at its default)" : text;
}

std::string Decibels(double linear) {
    if (linear <= 0.0) return "-inf dBFS";
    return FormatNumber(20.0 * std::log10(linear), 3) + " dBFS";
}

int RunRender(const RenderOptions& o) {
    LoadedPlugin loaded = LoadPlugin(o.plugin);
    // The probe vetted loading; the module's work runs in this process.
    ExitOnCrash("render", kExitModuleFailed);
    std::vector<std::string> warnings;
    std::shared_ptr<Sound> sound;
    if (!o.input.empty()) {
        sound = std::make_shared<Sound>(ReadSound(o.input));
        if (!sound->damage.empty()) {
            warnings.push_back("--in " + Quoted(o.input) +
                               " looks cut short or damaged (libsndfile: " + sound->damage +
                               "); rendering the " + std::to_string(sound->frames) +
                               " frames it holds");
        }
        if (sound->nonFinite > 0) {
            warnings.push_back("--in " + Quoted(o.input) + " holds " +
                               std::to_string(sound->nonFinite) +
                               " samples that are not finite (NaN or infinite)");
        }
    }
    const RenderPlan plan = Plan(o, loaded, sound, warnings);
    const std::string fed = FedPins(plan, *loaded.pins, warnings);

    const auto outputs = loaded.pins->AudioOutputs();
    if (outputs.empty()) {
        throw InputError(loaded.description.name + " has no audio output to write");
    }
    const auto channels = static_cast<std::int32_t>(outputs.size());
    const SoundFormat format =
        ChooseSoundFormat(o.output, o.format, o.encoding, plan.sampleRate, channels);
    SoundWriter writer(o.output, format, plan.sampleRate, channels);
    for (const std::string& leftover : writer.leftovers()) {
        std::cerr << "modhost render: removed " << Quoted(leftover)
                  << ", left behind by an earlier run that was killed\n";
    }

    Renderer renderer(*loaded.plugin, *loaded.pins, plan);
    Progress progress("rendering", plan.frames, !o.quiet);
    std::vector<LevelMeter> meters(outputs.size());
    std::vector<float> interleaved;
    while (const std::int32_t frames = renderer.Next()) {
        interleaved.resize(static_cast<std::size_t>(frames) * outputs.size());
        for (std::size_t k = 0; k < outputs.size(); ++k) {
            const std::vector<float>& block = renderer.Output(k);
            for (std::int32_t i = 0; i < frames; ++i) {
                const float s = block[static_cast<std::size_t>(i)];
                interleaved[static_cast<std::size_t>(i) * outputs.size() + k] = s;
                meters[k].Add(s);
            }
        }
        writer.Write(interleaved.data(), frames);
        progress.Update(renderer.done());
    }
    progress.Finish();
    writer.Commit();

    for (std::size_t k = 0; k < outputs.size(); ++k) {
        const LevelMeter& meter = meters[k];
        if (meter.nonFinite() > 0) {
            warnings.push_back(std::to_string(meter.nonFinite()) + " of " +
                               std::to_string(meter.samples()) + " samples of " +
                               Quoted(outputs[k]->name) +
                               " are not finite (NaN or infinite); peak and RMS leave them out");
        }
        if (writer.clips() && meter.beyondFullScale() > 0) {
            warnings.push_back(std::to_string(meter.beyondFullScale()) + " samples of " +
                               Quoted(outputs[k]->name) +
                               " lie beyond full scale (10 V) and were clipped in the file (" +
                               format.description + "); --encoding float keeps them");
        }
    }
    if (!o.quiet) {
        const double seconds = static_cast<double>(plan.frames) / plan.sampleRate;
        std::cout << "rendered " << FormatNumber(seconds) << " s (" << plan.frames << " samples at "
                  << FormatNumber(plan.sampleRate) << " Hz, block " << plan.blockSize << ") to "
                  << o.output << " (" << format.description << "); inputs: " << fed;
        for (std::size_t k = 0; k < outputs.size(); ++k) {
            const LevelMeter& meter = meters[k];
            std::cout << "; " << Quoted(outputs[k]->name) << " peak " << Decibels(meter.peak())
                      << " (" << FormatNumber(meter.peak() * 10.0, 3) << " V), RMS "
                      << Decibels(meter.Rms());
            if (meter.nonFinite() > 0) std::cout << ", " << meter.nonFinite() << " not finite";
            if (writer.clips() && meter.beyondFullScale() > 0) {
                std::cout << ", " << meter.beyondFullScale() << " clipped";
            }
        }
        std::cout << "; CPU " << FormatNumber(renderer.cpuSeconds() / seconds, 3)
                  << " s per s of audio\n";
    }
    for (const std::string& warning : warnings) {
        std::cerr << "modhost render: warning: " << warning << '\n';
    }
    return kExitOk;
}

}  // namespace

void AddRenderCommand(CLI::App& app, int* exitCode) {
    CLI::App* render = app.add_subcommand(
        "render", "Run audio through a plug-in and write the outputs to a sound file");
    render->footer(
        "Pins are named as `modhost info` lists them (surrounding blanks trimmed, any case) or\n"
        "by number. Values are in the pin's own units: volts on audio pins (the sample is\n"
        "volts / 10, at most 3.4e39 V), on list pins a choice's text or number, or a unique\n"
        "beginning of its text or of one of its words, in any case (\"Input Mode=volts\").\n"
        "\n"
        "Pin statuses, as the host sends them at the first sample: a pin fed by --in, --signal\n"
        "or --ramp is streaming; a pin held at a value (--set, or its default) gets a one-off\n"
        "change; --at sends a one-off change at its own sample. A module that asks to sleep\n"
        "is not called until an event is due, and its outputs hold their last sample.\n"
        "\n"
        "Signals: impulse | sine:HZ | noise | sweep:HZ0:HZ1 (logarithmic, over the render),\n"
        "  then ,level=VOLTS (peak, default 5) ,offset=VOLTS ,seed=N (noise); prefix PIN= to\n"
        "  feed another pin than the first audio input.\n"
        "Ramps: PIN=FROM..TO in volts, then ,exp (default lin) and ,T0..T1 (default the render).\n"
        "Times always carry a unit: 2.5s, 250ms or whole samples as 110250smp (a bare number\n"
        "is refused), and lie within the render: --at before its end, a ramp's span ending\n"
        "at the end at the latest.\n"
        "\n"
        "The file is written as .NAME.partial-PID-XXXXXX beside NAME and moved into place\n"
        "when complete: one output channel per audio output pin; 32-bit float unless\n"
        "--encoding (FLAC: 24-bit). An existing NAME is replaced only where you may write it;\n"
        "a symbolic link is written through, and the file's permissions are kept. Leftovers\n"
        "of a run that was killed are removed by the next run that writes NAME.\n"
        "\n"
        "The summary (standard output) tells which pins were fed from where and each output's\n"
        "peak and RMS; warnings (standard error, status still 0) tell of samples that are not\n"
        "finite, samples clipped by an integer encoding, a damaged --in file, --in channels\n"
        "that feed nothing and a main input fed by nothing.\n"
        "\n"
        "Example: modhost render Tavrel.so -o out.wav --signal noise --duration 3s\n"
        "  --set \"Filter Type=BP\" --set \"Filter Stages=4\" --ramp \"Center "
        "Freq=200..4000,exp\"\n"
        "  --at 2s \"Filter Type=Notch\"");
    auto o = std::make_shared<RenderOptions>();
    render->add_option("PLUGIN", o->plugin, "Path of the plug-in library")->required();
    render->add_option("-o,--out", o->output, "Sound file to write (.wav, .flac, .aiff)")
        ->required()
        ->type_name("FILE");
    render->add_option("--in", o->input, "Sound file whose channels feed audio input pins")
        ->type_name("FILE");
    render
        ->add_option("--map", o->maps,
                     "Which --in channel (from 1) feeds which audio input; "
                     "default: channel 1 feeds the first audio input")
        ->type_name("PIN=CHANNEL");
    render->add_option("--signal", o->signals, "A built-in signal on an audio input (below)")
        ->type_name("[PIN=]SIGNAL");
    render->add_option("--ramp", o->ramps, "A ramp in volts on an audio input (below)")
        ->type_name("PIN=FROM..TO[,exp][,T0..T1]");
    render->add_option("--set", o->sets, "A pin's value from the start")->type_name("PIN=VALUE");
    render->add_option("--at", o->timed, "A pin's new value from TIME on")
        ->type_name("TIME PIN=VALUE");
    render->add_option("--rate", o->rate, "Sample rate in Hz (default: the --in file's, or 44100)");
    render->add_option("--block", o->block, "Samples per process call (default 1024)");
    render
        ->add_option("--duration", o->duration,
                     "Length of the render (default: the --in file's, or 1s)")
        ->type_name("TIME");
    render->add_option("--format", o->format, "wav, flac or aiff (default: from the file name)");
    render->add_option("--encoding", o->encoding, "float, pcm16, pcm24 or pcm32");
    render->add_flag("-q,--quiet", o->quiet, "No progress bar and no summary");
    render->callback(
        [o, exitCode] { *exitCode = RunCommand("render", [&] { return RunRender(*o); }); });
}

}  // namespace tools
