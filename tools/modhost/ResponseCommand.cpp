// modhost response PLUGIN ...: measured magnitude and phase as CSV and plots.

#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/Text.h"
#include "tools/modhost/AtomicFile.h"
#include "tools/modhost/Command.h"
#include "tools/modhost/CommandError.h"
#include "tools/modhost/CrashExit.h"
#include "tools/modhost/HostLimits.h"
#include "tools/modhost/LoadedPlugin.h"
#include "tools/modhost/ModuleChoice.h"
#include "tools/modhost/ParseText.h"
#include "tools/modhost/PinValue.h"
#include "tools/modhost/Platform.h"
#include "tools/modhost/Plot.h"
#include "tools/modhost/PluginSearch.h"
#include "tools/modhost/Progress.h"
#include "tools/modhost/Response.h"
#include "tools/modhost/RunCommand.h"

namespace tools {
namespace {

// Upper bound on --points; Frequencies refuses a count outside 2 to this.
constexpr std::int32_t kMaxPoints = 10000;
// The --vary values multiply: a few long lists would ask for more curves
// than memory holds, let alone a plot shows.
constexpr std::size_t kMaxCurves = 1000;

// The response options as CLI11 stores them, unchecked; RunResponse checks and converts each one.
struct ResponseOptions {
    std::string plugin;
    std::string module;
    std::string prefix = "response";
    std::vector<std::string> sets;
    std::vector<std::string> varies;
    double rate = 44100.0;
    std::int64_t block = 1024;
    std::string method = "impulse";
    // Optional, so that Frequencies can tell a given --from or --to from the defaults and refuse
    // either one beside --freqs.
    std::optional<double> from, to;
    std::int32_t points = 200;
    std::string freqs;
    double level = 1.0;
    // Empty means the module's first audio pin of that direction.
    std::string input, output;
    std::string title;
    bool noPlot = false;
    bool quiet = false;
};

// One curve: the --vary assignments that pick it, and h, one complex response per frequency in the
// shared list, filled in by the measuring loop.
struct Curve {
    std::vector<PinAssignment> varied;
    std::vector<std::complex<double>> h;
    // Joins the varied labels with commas; it is empty when nothing varies, and the plot then
    // labels the curve with the module name.
    std::string Legend() const {
        std::string text;
        for (const PinAssignment& a : varied) text += (text.empty() ? "" : ", ") + a.Label();
        return text;
    }
};

// Either the --freqs list in its given order, unsorted, or --points log-spaced values from --from
// to --to; every frequency must lie strictly between 0 and half the rate.
std::vector<double> Frequencies(const ResponseOptions& o) {
    const double nyquist = o.rate / 2.0;
    const auto check = [&](double f, const std::string& option) {
        // Written negated so that NaN, which fails both comparisons, is refused too.
        if (!(f > 0.0 && f < nyquist)) {
            throw InputError(option + " " + FormatNumber(f) + " Hz: frequencies lie above 0 and " +
                             "below half the sample rate (" + FormatNumber(nyquist) + " Hz)");
        }
    };
    if (!o.freqs.empty()) {
        if (o.from || o.to) {
            throw InputError("--freqs lists the frequencies; leave out --from and --to");
        }
        std::vector<double> list;
        // Each comma-separated field must parse as a number; the bad one is quoted, trimmed, in
        // the message.
        for (const std::string& text : host::Split(o.freqs, ',')) {
            const auto f = host::ParseNumber(text);
            if (!f) {
                throw InputError("--freqs: " + Quoted(host::Trim(text)) +
                                 " is not a number of hertz");
            }
            check(*f, "--freqs");
            list.push_back(*f);
        }
        return list;
    }
    const double from = o.from.value_or(20.0);
    // The default top is 20000 Hz, or 0.49 of the rate if that is lower: at 32000 Hz that is
    // 15680, just under the 16000 Hz limit that check enforces.
    const double to = o.to.value_or(std::min(20000.0, 0.49 * o.rate));
    check(from, "--from");
    check(to, "--to");
    // The range is checked before --points, so a bad range is the error reported first.
    if (to <= from) throw InputError("--to must lie above --from");
    if (o.points < 2 || o.points > kMaxPoints) {
        throw InputError("--points " + std::to_string(o.points) + ": give 2 to " +
                         std::to_string(kMaxPoints));
    }
    return LogFrequencies(from, to, o.points);
}

// One list of values per --vary; the curves are every combination, the
// first --vary changing slowest.
std::vector<std::vector<PinAssignment>> Combinations(const PinTable& pins,
                                                     const std::vector<std::string>& varies) {
    std::vector<std::vector<PinAssignment>> lists;
    std::size_t curves = 1;
    for (const std::string& text : varies) {
        // The --vary text must split into a non-empty pin and a non-empty value list.
        const auto parts = host::SplitAssignment(text);
        if (!parts || parts->first.empty() || parts->second.empty()) {
            throw InputError("--vary " + Quoted(text) + ": write PIN=VALUE,VALUE,...");
        }
        std::vector<PinAssignment> values;
        for (const std::string& value : host::Split(parts->second, ',')) {
            // Each value is parsed as its own PIN=VALUE, so it gets the same checks as --set.
            values.push_back(ParseAssignment(pins, parts->first + "=" + value, "--vary"));
        }
        // Comparing against kMaxCurves / curves instead of multiplying cannot overflow: with 100
        // curves so far the limit is 10 values, so a list of 11 is refused.
        if (values.size() > kMaxCurves / curves) {
            throw InputError("--vary: the values give more than " + std::to_string(kMaxCurves) +
                             " curves (one per combination)");
        }
        curves *= values.size();
        lists.push_back(std::move(values));
    }
    // Starts from one empty combination, so no --vary gives one curve that varies nothing; each
    // list then multiplies the set, so A=1,2 followed by B=x,y gives A1Bx, A1By, A2Bx, A2By.
    std::vector<std::vector<PinAssignment>> combinations = {{}};
    for (const std::vector<PinAssignment>& values : lists) {
        std::vector<std::vector<PinAssignment>> next;
        for (const auto& combination : combinations) {
            for (const PinAssignment& value : values) {
                next.push_back(combination);
                next.back().push_back(value);
            }
        }
        combinations = std::move(next);
    }
    return combinations;
}

// PREFIX of -o: a known extension is dropped ("r.csv" writes r.csv, r.png
// and r.svg); a folder or a path without a file name is refused.
std::string OutputPrefix(const std::string& given) {
    // A folder given as -o is refused before any extension is dropped, and the message suggests a
    // name inside it.
    if (!given.empty() && platform::IsFolder(given)) {
        throw InputError("-o " + Quoted(given) + " is a folder; give a name in it, such as " +
                         (given.back() == '/' ? given : given + "/") + "response");
    }
    std::string prefix = given;
    const auto slash = prefix.find_last_of('/');
    const std::string name = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
    // Only the file name after the last slash is tested, case-insensitively, and at most one
    // extension is dropped: r.CSV gives r, while r.csv.png gives r.csv.
    for (const char* extension : {".csv", ".png", ".svg"}) {
        const std::size_t length = std::strlen(extension);
        if (name.size() >= length && Lower(name.substr(name.size() - length)) == extension) {
            prefix.resize(prefix.size() - length);
            break;
        }
    }
    // Cutting only shortens the name, so the same slash still splits it: a/.csv leaves an empty
    // base and is refused, as is a base of . or ..
    const std::string base = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") {
        throw InputError("-o " + Quoted(given) +
                         ": give a path and a name without extension, such as out/response");
    }
    // The cut prefix may itself be a folder, as with -o out.csv beside a folder named out.
    if (platform::IsFolder(prefix)) {
        throw InputError("-o " + Quoted(given) + ": " + Quoted(prefix) + " is a folder");
    }
    return prefix;
}

// Quotes a field only when it holds a comma, a double quote or a newline, doubling each quote
// inside it.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Writes a header of frequency_hz and two columns per curve, then one row per frequency in list
// order; each column name starts with the fixed settings, followed by that curve's varied ones.
std::string Csv(const std::vector<double>& frequencies, const std::vector<Curve>& curves,
                const std::vector<PinAssignment>& fixed) {
    std::ostringstream out;
    out.precision(8);
    out << "frequency_hz";
    for (const Curve& curve : curves) {
        std::string settings;
        for (const PinAssignment& a : fixed) settings += (settings.empty() ? "" : "; ") + a.Label();
        for (const PinAssignment& a : curve.varied) {
            settings += (settings.empty() ? "" : "; ") + a.Label();
        }
        // The space parts the labels from the column name; with no settings, the columns are plain
        // magnitude_db and phase_deg.
        if (!settings.empty()) settings += " ";
        out << ',' << CsvField(settings + "magnitude_db") << ','
            << CsvField(settings + "phase_deg");
    }
    out << '\n';
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
        out << frequencies[i];
        for (const Curve& curve : curves) {
            out << ',' << MagnitudeDb(curve.h[i]) << ',' << PhaseDegrees(curve.h[i]);
        }
        out << '\n';
    }
    return out.str();
}

// Loads the plug-in and checks every option before any file is opened, then measures one response
// per curve. It then writes the CSV and, unless --no-plot is given, the PNG and SVG plots, each
// through an AtomicFile that is committed only once its content is in place.
int RunResponse(const ResponseOptions& o) {
    LoadedPlugin loaded = LoadPlugin(FindPlugin(o.plugin), kProbeSeconds, o.module);
    // The probe vetted loading; the module's work runs in this process.
    ExitOnCrash("response", kExitModuleFailed);
    const PinTable& pins = *loaded.pins;
    CheckSampleRate(o.rate, "--rate");
    CheckBlockSize(o.block, "--block");

    ResponseRequest request;
    request.sampleRate = o.rate;
    request.blockSize = static_cast<std::int32_t>(o.block);
    if (o.method == "impulse") {
        request.method = ResponseMethod::Impulse;
    } else if (o.method == "sines") {
        request.method = ResponseMethod::Sines;
    } else {
        throw InputError("--method " + Quoted(o.method) + ": impulse or sines");
    }
    // The negated test refuses NaN as well.
    if (!(o.level > 0.0) || !FitsSample(o.level)) {
        throw InputError("--level " + FormatNumber(o.level) + ": give volts above 0, at most " +
                         LargestSampleVolts() + " (a 32-bit sample)");
    }
    request.level = o.level;
    // An empty option picks the first audio pin of that direction; a named pin must be audio and
    // face that direction, or the option is refused.
    const auto audioPin = [&](const std::string& ref, bool input, const std::string& option) {
        if (ref.empty()) {
            const auto found = input ? pins.AudioInputs() : pins.AudioOutputs();
            if (found.empty()) {
                throw InputError(pins.module() + " has no audio " + (input ? "input" : "output"));
            }
            return found.front();
        }
        const host::Pin& pin = *InContext(option, [&] { return &pins.Find(ref); });
        if (!pin.audio() || (input ? !pin.input() : !pin.output())) {
            throw InputError(option + " " + Quoted(ref) + ": pin " + Quoted(pin.name) +
                             " is not an audio " + (input ? "input" : "output"));
        }
        return &pin;
    };
    request.input = audioPin(o.input, true, "--input");
    request.output = audioPin(o.output, false, "--output");
    request.frequencies = Frequencies(o);

    std::vector<PinAssignment> fixed;
    std::vector<std::int32_t> given;
    // Refuses a pin that carries the measuring signal or was already given, keeping each claimed
    // pin's host index in given, so --set and --vary cannot name one pin twice.
    const auto claim = [&](const PinAssignment& a, const std::string& option) {
        if (a.pin == request.input) {
            throw InputError(option + ": pin " + Quoted(a.pin->name) +
                             " carries the measuring signal");
        }
        for (std::int32_t pin : given) {
            if (pin == a.pin->hostIndex) {
                throw InputError(option + ": pin " + Quoted(a.pin->name) + " is given twice");
            }
        }
        given.push_back(a.pin->hostIndex);
    };
    for (const std::string& text : o.sets) {
        fixed.push_back(ParseAssignment(pins, text, "--set"));
        claim(fixed.back(), "--set " + Quoted(text));
    }
    std::vector<Curve> curves;
    for (auto& varied : Combinations(pins, o.varies)) {
        curves.push_back({std::move(varied), {}});
    }
    // Every combination names the same pins in the same order, so claiming the first curve's pins
    // checks every --vary; with no --vary it is empty and claims nothing.
    for (const PinAssignment& a : curves.front().varied) claim(a, "--vary");

    // gnuplot is looked up before any output file is opened, so its absence fails without touching
    // the output paths.
    std::optional<std::string> gnuplot;
    if (!o.noPlot) {
        gnuplot = FindGnuplot();
        if (!gnuplot) {
            throw CommandError(
                kExitFailed,
                "gnuplot is not on the PATH (scripts/bootstrap installs gnuplot-nox); "
                "--no-plot writes the CSV alone");
        }
    }
    const std::string prefix = OutputPrefix(o.prefix);
    AtomicFile csv(prefix + ".csv");
    std::unique_ptr<AtomicFile> png, svg;
    if (gnuplot) {
        png = std::make_unique<AtomicFile>(prefix + ".png");
        svg = std::make_unique<AtomicFile>(prefix + ".svg");
    }
    // Tells the user about each path in leftovers(), which the message describes as removed after
    // an earlier run was killed.
    for (const AtomicFile* file : {&csv, png.get(), svg.get()}) {
        if (file == nullptr) continue;
        for (const std::string& leftover : file->leftovers()) {
            std::cerr << "modhost response: removed " << Quoted(leftover)
                      << ", left behind by an earlier run that was killed\n";
        }
    }

    Progress progress("measuring", static_cast<std::int64_t>(curves.size()), !o.quiet);
    for (std::size_t c = 0; c < curves.size(); ++c) {
        // Each curve is measured with a copy of the request whose settings are the fixed ones
        // followed by that curve's varied ones.
        ResponseRequest one = request;
        one.settings = fixed;
        one.settings.insert(one.settings.end(), curves[c].varied.begin(), curves[c].varied.end());
        // A failing measurement throws here, before any file is committed.
        curves[c].h = MeasureResponse(*loaded.plugin, pins, one);
        progress.Update(static_cast<std::int64_t>(c + 1));
    }
    progress.Finish();

    const std::string table = Csv(request.frequencies, curves, fixed);
    // A failed write throws before Commit, so the CSV is not committed.
    if (!platform::WriteAll(csv.descriptor(), table)) {
        throw CommandError(kExitFailed, "writing " + Quoted(csv.path()) + " failed");
    }
    // The fixed labels, each followed by a comma, then the rate and the method; this becomes the
    // plot subtitle and the text in the summary's parentheses.
    std::string settings;
    for (const PinAssignment& a : fixed) settings += a.Label() + ", ";
    settings += FormatNumber(o.rate) + " Hz, " + o.method;
    // The measurement stands without its plots: the CSV is kept if plotting fails.
    csv.Commit();
    if (gnuplot) {
        ResponsePlot plot;
        // An empty --title falls back to the module's name plus "frequency response".
        plot.title = o.title.empty() ? loaded.description.name + " frequency response" : o.title;
        plot.subtitle = settings;
        plot.frequencies = request.frequencies;
        for (const Curve& curve : curves) {
            const std::string legend = curve.Legend();
            plot.curves.push_back({legend.empty() ? loaded.description.name : legend,
                                   {},
                                   UnwrappedPhaseDegrees(curve.h, kPlotFloorDb)});
            for (const auto& h : curve.h) plot.curves.back().magnitudeDb.push_back(MagnitudeDb(h));
        }
        try {
            // gnuplot writes into the temporary paths, and png and svg are committed only after it
            // returns.
            WritePlots(*gnuplot, plot, png->temporaryPath(), svg->temporaryPath());
        } catch (const CommandError& e) {
            // Keeps the plot failure's exit code and adds that the CSV, committed above, is
            // already written.
            throw CommandError(e.exitCode(), std::string(e.what()) + "\n(" + csv.path() +
                                                 " is written; --no-plot leaves the plots out)");
        }
    }
    if (png) png->Commit();
    if (svg) svg->Commit();

    if (!o.quiet) {
        std::cout << "wrote " << csv.path();
        if (png) std::cout << ", " << png->path() << ", " << svg->path();
        // front and back are the first and last measured frequencies, which with --freqs are the
        // first and last listed, not always the lowest and highest.
        std::cout << ": " << curves.size() << (curves.size() == 1 ? " curve" : " curves") << " at "
                  << request.frequencies.size() << " frequencies from "
                  << FormatNumber(request.frequencies.front()) << " to "
                  << FormatNumber(request.frequencies.back()) << " Hz (" << settings << ")\n";
    }
    return kExitOk;
}

}  // namespace

// Registers the response subcommand; CLI11 stores the options into one shared ResponseOptions, and
// the callback runs RunResponse through RunCommand and stores its status in exitCode.
void AddResponseCommand(CLI::App& app, int* exitCode) {
    CLI::App* response = app.add_subcommand(
        "response", "Measure a filter plug-in's magnitude and phase; write CSV and plots");
    response->footer(
        "The measuring signal streams into the first audio input (--input) and the response\n"
        "is read at the first audio output (--output); the other inputs hold their values\n"
        "(--set, else their defaults) as one-off changes. Pins and values as for render.\n"
        "\n"
        "--method impulse (default): one impulse, recorded until it dies away, then its\n"
        "  Fourier sum at each frequency; exact for a linear filter.\n"
        "--method sines: a steady sine per frequency, run until its fitted amplitude and\n"
        "  phase change by less than 1e-4 of themselves between whole-cycle stretches.\n"
        "\n"
        "Both methods refuse a module that is not linear (a negative impulse must give the\n"
        "negated response; a settled sine must leave less than -60 dB beside its fit).\n"
        "\n"
        "Writes PREFIX.csv (frequency, then magnitude in dB and phase in degrees per curve)\n"
        "and, with gnuplot, PREFIX.png and PREFIX.svg: magnitude and phase over a log\n"
        "frequency axis, one curve per combination of the --vary values. A .csv, .png or .svg\n"
        "ending PREFIX is dropped; a folder or an empty name is refused. When plotting fails\n"
        "the CSV is kept (status 4).\n"
        "\n"
        "Example: modhost response MyFilter.so -o stages --set \"Mode=Band\"\n"
        "  --set \"Cutoff=1000\" --set Width=1 --vary \"Stages=2,4,8\"");
    // Shared so the options outlive this function: CLI11 fills them while parsing, and the
    // callback, which holds a copy of the pointer, reads them later.
    auto o = std::make_shared<ResponseOptions>();
    AddPluginArgument(*response, &o->plugin)->required();
    AddModuleOption(*response, &o->module);
    response->add_option("-o,--out", o->prefix, "Output path without extension (default: response)")
        ->type_name("PREFIX");
    response->add_option("--set", o->sets, "A setting shared by every curve")
        ->type_name("PIN=VALUE");
    response->add_option("--vary", o->varies, "One curve per value")->type_name("PIN=V1,V2,...");
    response->add_option("--rate", o->rate, "Sample rate in Hz (default 44100)");
    response->add_option("--block", o->block, "Samples per process call (default 1024)");
    response->add_option("--method", o->method, "impulse or sines (default impulse)");
    response->add_option("--from", o->from, "Lowest frequency in Hz (default 20)");
    response->add_option(
        "--to", o->to, "Highest frequency in Hz (default 20000, or 0.49 times the rate if lower)");
    response->add_option("--points", o->points, "Frequencies, log-spaced (default 200)");
    response->add_option("--freqs", o->freqs, "These frequencies in Hz instead")
        ->type_name("F1,F2,...");
    response->add_option("--level", o->level, "Impulse height or sine peak in volts (default 1)");
    response->add_option("--input", o->input, "Audio input pin for the measuring signal");
    response->add_option("--output", o->output, "Audio output pin to measure");
    response->add_option("--title", o->title, "First line of the plot's title");
    response->add_flag("--no-plot", o->noPlot, "Write the CSV only");
    response->add_flag("-q,--quiet", o->quiet, "No progress bar and no summary");
    // Runs only after CLI11 has parsed and stored every option of this subcommand.
    response->callback(
        [o, exitCode] { *exitCode = RunCommand("response", [&] { return RunResponse(*o); }); });
}

}  // namespace tools
