// modhost render PLUGIN -o FILE ...: audio through the plug-in into a sound file.
#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/modhost/Command.h"
#include "tools/modhost/CommandError.h"
#include "tools/modhost/CrashExit.h"
#include "tools/modhost/LevelMeter.h"
#include "tools/modhost/LoadedPlugin.h"
#include "tools/modhost/ModuleChoice.h"
#include "tools/modhost/ParseText.h"
#include "tools/modhost/PluginSearch.h"
#include "tools/modhost/ProfileSummary.h"
#include "tools/modhost/Progress.h"
#include "tools/modhost/RenderPlan.h"
#include "tools/modhost/Renderer.h"
#include "tools/modhost/RunCommand.h"
#include "tools/modhost/SoundFile.h"

namespace tools {
namespace {

// Which input pins the render feeds and from where, for the summary; a
// warning for each signal input (the first audio input, the module's main
// one, or those its profile names) fed by nothing while other pins stream.
std::string FedPins(const RenderPlan& plan, const PinTable& pins,
                    std::vector<std::string>& warnings) {
    std::string text;
    // Set once any feed streams; warnings about unfed signal inputs are given only then, so a
    // render of held values alone warns of nothing.
    bool streams = false;
    for (const PinFeed& feed : plan.feeds) {
        text += (text.empty() ? "" : ", ") + Quoted(feed.pin->name) + " from " + feed.source;
        streams = streams || feed.streaming;
    }
    // A timed change on a pin with no feed still names that pin, with --at as its source; a pin
    // that has a feed is listed once, by that feed.
    for (const TimedChange& change : plan.changes) {
        bool listed = false;
        for (const PinFeed& feed : plan.feeds) listed = listed || feed.pin == change.pin;
        if (!listed) {
            text += (text.empty() ? "" : ", ") + Quoted(change.pin->name) + " from --at";
        }
    }
    if (streams) {
        const auto signals = pins.SignalInputs();
        // Index 0 is the first signal input, which the warning calls the main input.
        for (std::size_t k = 0; k < signals.size(); ++k) {
            bool fed = false;
            for (const PinFeed& feed : plan.feeds) fed = fed || feed.pin == signals[k];
            if (!fed) {
                warnings.push_back(std::string(k == 0 ? "the main input " : "the signal input ") +
                                   Quoted(signals[k]->name) +
                                   " is fed by nothing and holds its default; feed it with --in "
                                   "(--map), --signal, --ramp or --set");
            }
        }
    }
    // Empty text means the plan has neither a feed nor a timed change.
    return text.empty() ? "nothing (every input at its default)" : text;
}

std::string Decibels(double linear) {
    // Zero or below has no logarithm, so silence is shown as minus infinity.
    if (linear <= 0.0) return "-inf dBFS";
    // For example, a linear peak of 0.5 gives 20 × log10(0.5), about -6.02 dBFS.
    return FormatNumber(20.0 * std::log10(linear), 3) + " dBFS";
}

int RunRender(const RenderOptions& o) {
    // Resolves PLUGIN by the search in PluginSearch; this throws when the name is found in no
    // folder.
    const std::string path = FindPlugin(o.plugin);
    LoadedPlugin loaded = LoadPlugin(path, kProbeSeconds, o.module);
    // The profile beside the library says which inputs carry signals.
    const std::vector<std::optional<host::Profile>> profiles = ModuleProfiles(path, loaded.modules);
    // The profile list is indexed like loaded.modules, so the chosen module's index picks its
    // profile; at() throws if the index falls outside the list.
    const std::optional<host::Profile>& profile =
        profiles.at(static_cast<std::size_t>(loaded.description.moduleIndex));
    // This must come before PlanRender and FedPins, which read SignalInputs to choose default
    // feeds and unfed-input warnings.
    if (profile && profile->signals) loaded.pins->ApplySignals(*profile->signals);
    // The probe vetted loading; the module's work runs in this process.
    ExitOnCrash("render", kExitModuleFailed);
    // Warnings are collected through planning and rendering and printed only at the end, once the
    // progress bar has been erased.
    std::vector<std::string> warnings;
    // Shared because each --in channel feed keeps its own copy of this pointer inside its stream
    // function.
    std::shared_ptr<Sound> sound;
    if (!o.input.empty()) {
        sound = std::make_shared<Sound>(ReadSound(o.input));
        // A damaged or cut-short file only warns; the render goes on with the frames that were
        // read.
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
    // PlanRender can add warnings of its own here, such as --in channels that feed no pin.
    const RenderPlan plan = PlanRender(o, loaded, sound, warnings);
    const std::string fed = FedPins(plan, *loaded.pins, warnings);

    // The file gets one channel per audio output, in the order AudioOutputs gives them.
    const auto outputs = loaded.pins->AudioOutputs();
    if (outputs.empty()) {
        throw InputError(loaded.description.name + " has no audio output to write");
    }
    const auto channels = static_cast<std::int32_t>(outputs.size());
    // The chosen format depends on the rate and channel count, so it can only be picked after
    // planning.
    const SoundFormat format =
        ChooseSoundFormat(o.output, o.format, o.encoding, plan.sampleRate, channels);
    SoundWriter writer(o.output, format, plan.sampleRate, channels);
    // The leftovers are partial files of earlier killed runs that the writer removed; they are
    // reported at once on standard error.
    for (const std::string& leftover : writer.leftovers()) {
        std::cerr << "modhost render: removed " << Quoted(leftover)
                  << ", left behind by an earlier run that was killed\n";
    }

    Renderer renderer(*loaded.plugin, *loaded.pins, plan);
    // --quiet disables the bar; otherwise it shows only on a terminal and after half a second.
    Progress progress("rendering", plan.frames, !o.quiet);
    std::vector<LevelMeter> meters(outputs.size());
    std::vector<float> interleaved;
    // Next returns the frame count of the block just processed, and 0 ends the loop.
    while (const std::int32_t frames = renderer.Next()) {
        // Sized from the count that Next returns for this block.
        interleaved.resize(static_cast<std::size_t>(frames) * outputs.size());
        for (std::size_t k = 0; k < outputs.size(); ++k) {
            const std::vector<float>& block = renderer.Output(k);
            for (std::int32_t i = 0; i < frames; ++i) {
                const float s = block[static_cast<std::size_t>(i)];
                // Interleaving puts frame i of output k at i × channels + k; for example, with 2
                // outputs, frame 3 of output 1 lands at index 7.
                interleaved[static_cast<std::size_t>(i) * outputs.size() + k] = s;
                // Meters see the samples as the module produced them, before any clipping that the
                // file's encoding applies.
                meters[k].Add(s);
            }
        }
        writer.Write(interleaved.data(), frames);
        progress.Update(renderer.done());
    }
    // The bar is erased before the file is committed and before any summary or warning is printed.
    progress.Finish();
    // Until Commit, only the partial file beside the target exists.
    writer.Commit();

    for (std::size_t k = 0; k < outputs.size(); ++k) {
        const LevelMeter& meter = meters[k];
        // Non-finite samples are counted apart and left out of the peak and RMS.
        if (meter.nonFinite() > 0) {
            warnings.push_back(std::to_string(meter.nonFinite()) + " of " +
                               std::to_string(meter.samples()) + " samples of " +
                               Quoted(outputs[k]->name) +
                               " are not finite (NaN or infinite); peak and RMS leave them out");
        }
        // Clipping is reported only when the chosen encoding clips; a float file keeps samples
        // beyond full scale.
        if (writer.clips() && meter.beyondFullScale() > 0) {
            warnings.push_back(std::to_string(meter.beyondFullScale()) + " samples of " +
                               Quoted(outputs[k]->name) +
                               " lie beyond full scale (10 V) and were clipped in the file (" +
                               format.description + "); --encoding float keeps them");
        }
    }
    if (!o.quiet) {
        // plan.frames is at least 1, so the division by seconds for the CPU figure below has a
        // positive length.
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
        // CPU seconds spent per second of audio; a value below 1 means faster than real time.
        std::cout << "; CPU " << FormatNumber(renderer.cpuSeconds() / seconds, 3)
                  << " s per s of audio\n";
    }
    for (const std::string& warning : warnings) {
        std::cerr << "modhost render: warning: " << warning << '\n';
    }
    // Warnings never change the exit status.
    return kExitOk;
}

}  // namespace

// Options live in a shared RenderOptions that the callback captures, so they outlive this function
// until CLI11 runs the callback after parsing.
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
        "  feed another pin than the first signal input.\n"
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
        "that feed nothing and signal inputs fed by nothing.\n"
        "\n"
        "Example: modhost render MyFilter.so -o out.wav --signal noise --duration 3s\n"
        "  --set \"Mode=Band\" --set \"Stages=4\" --ramp \"Cutoff=200..4000,exp\"\n"
        "  --at 2s \"Mode=Notch\"");
    auto o = std::make_shared<RenderOptions>();
    AddPluginArgument(*render, &o->plugin)->required();
    AddModuleOption(*render, &o->module);
    render->add_option("-o,--out", o->output, "Sound file to write (.wav, .flac, .aiff)")
        ->required()
        ->type_name("FILE");
    render->add_option("--in", o->input, "Sound file whose channels feed audio input pins")
        ->type_name("FILE");
    render
        ->add_option("--map", o->maps,
                     "Which --in channel (from 1) feeds which audio input; "
                     "default: channel 1 feeds the first signal input, channel 2 the "
                     "second, and so on (the signals the profile names; without one, the "
                     "first audio input)")
        ->type_name("PIN=CHANNEL");
    render->add_option("--signal", o->signals, "A built-in signal on an audio input (below)")
        ->type_name("[PIN=]SIGNAL");
    render->add_option("--ramp", o->ramps, "A ramp in volts on an audio input (below)")
        ->type_name("PIN=FROM..TO[,exp][,T0..T1]");
    render->add_option("--set", o->sets, "A pin's value from the start")->type_name("PIN=VALUE");
    // --at takes two values, a time and a PIN=VALUE, stored as pairs that PlanRender reads as time
    // and text.
    render->add_option("--at", o->timed, "A pin's new value from TIME on")
        ->type_name("TIME PIN=VALUE");
    // Rate and duration are kept as text; an empty string selects the default, and PlanRender
    // parses the rest.
    render->add_option("--rate", o->rate, "Sample rate in Hz (default: the --in file's, or 44100)");
    render->add_option("--block", o->block, "Samples per process call (default 1024)");
    render
        ->add_option("--duration", o->duration,
                     "Length of the render (default: the --in file's, or 1s)")
        ->type_name("TIME");
    render->add_option("--format", o->format, "wav, flac or aiff (default: from the file name)");
    render->add_option("--encoding", o->encoding, "float, pcm16, pcm24 or pcm32");
    render->add_flag("-q,--quiet", o->quiet, "No progress bar and no summary");
    // The exit code that RunCommand gives for the render is stored through exitCode.
    render->callback(
        [o, exitCode] { *exitCode = RunCommand("render", [&] { return RunRender(*o); }); });
}

}  // namespace tools
