// modhost render end to end: its output against the host emulator driven
// directly, timed changes on their exact sample, the statuses it sends, the
// built-in signals and ramps, and the sound file formats.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Modhost.h"
#include "host/Host.h"
#include "se_sdk/SEPin.h"

namespace tools_test {
namespace {

constexpr int kRate = 44100;

std::vector<float> RenderMono(const std::vector<std::string>& args, const Scratch& scratch,
                              const std::string& name = "out.wav") {
    std::vector<std::string> all = args;
    all.push_back("-o");
    all.push_back(scratch.Path(name));
    const RunResult run = Modhost(all);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const SoundData sound = ReadSoundFile(scratch.Path(name));
    EXPECT_EQ(sound.channels, 1);
    return sound.channel.empty() ? std::vector<float>{} : sound.channel[0];
}

// Tavrel through the emulator as the host drives it: Input streaming from the
// first sample, every other input a one-off change with its value.
std::vector<float> TavrelDirect(const std::vector<float>& input, std::int32_t block) {
    host::LoadResult loaded = host::Plugin::Load(PluginFile("Tavrel"));
    if (!loaded) throw std::runtime_error(loaded.message);
    host::InstanceOptions options;
    options.sampleRate = kRate;
    options.blockSize = block;
    std::unique_ptr<host::Instance> tavrel = loaded.plugin->CreateInstance(options);
    tavrel->Start();
    enum {
        kInput = 0,
        kCenter = 1,
        kBandwidth = 2,
        kType = 3,
        kOutput = 9,
        kMode = 10,
        kStages = 11
    };
    tavrel->PinChange(kInput, se_sdk::PIN_STATUS_STREAMING);
    tavrel->SetInputConstant(kCenter, 1000.0f / 10);
    tavrel->PinChange(kCenter, se_sdk::PIN_STATUS_ONE_CHANGE);
    tavrel->SetInputConstant(kBandwidth, 1.0f / 10);
    tavrel->PinChange(kBandwidth, se_sdk::PIN_STATUS_ONE_CHANGE);
    tavrel->SetListValue(kType, 2);
    tavrel->SetListValue(kMode, 0);
    tavrel->SetListValue(kStages, 4);
    std::vector<float> output;
    for (std::size_t done = 0; done < input.size(); done += static_cast<std::size_t>(block)) {
        const auto frames = static_cast<std::int32_t>(
            std::min<std::size_t>(static_cast<std::size_t>(block), input.size() - done));
        tavrel->SetInputSamples(
            kInput, std::vector<float>(input.begin() + static_cast<std::ptrdiff_t>(done),
                                       input.begin() + static_cast<std::ptrdiff_t>(done) + frames));
        tavrel->Process(frames);
        const std::vector<float> out = tavrel->ReadLast(kOutput);
        output.insert(output.end(), out.begin(), out.end());
    }
    return output;
}

TEST(Render, FileThroughTavrelMatchesTheEmulatorDrivenDirectly) {
    Scratch scratch;
    const std::vector<float> noise = Noise(5000, 0.5f, 7);
    WriteFloatWav(scratch.Path("noise.wav"), kRate, {noise});
    const std::vector<float> rendered =
        RenderMono({"render", PluginFile("Tavrel"), "--in", scratch.Path("noise.wav"), "--block",
                    "300", "--set", "filter type=BP", "--set", "Center Freq=1000", "--set",
                    " Bandwidth =1V", "--set", "Filter Stages=4"},
                   scratch);
    const std::vector<float> direct = TavrelDirect(noise, 300);
    ASSERT_EQ(rendered.size(), direct.size());
    for (std::size_t n = 0; n < direct.size(); ++n)
        ASSERT_EQ(rendered[n], direct[n]) << "sample " << n;
    float peak = 0;
    for (float s : direct) peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 0.01f);  // a filtered signal, not silence
}

// Custom coefficients a0 (others 0) make each stage a plain gain, so the
// output is input * a0^stages and every change shows on its own sample.
TEST(Render, TimedChangesLandOnTheirSample) {
    Scratch scratch;
    const std::vector<float> noise = Noise(6000, 0.5f, 11);
    WriteFloatWav(scratch.Path("noise.wav"), kRate, {noise});
    // 0.1s is sample 4410; blocks of 256 put none of the changes on a block edge.
    const std::vector<float> out = RenderMono({"render",  PluginFile("Tavrel"),
                                               "--in",    scratch.Path("noise.wav"),
                                               "--block", "256",
                                               "--set",   "Filter Type=Custom",
                                               "--set",   "a0=1",
                                               "--at",    "1000smp",
                                               "a0=0.5",  "--at",
                                               "3001smp", "Filter Stages=3",
                                               "--at",    "0.1s",
                                               "a0=-1",   "--at",
                                               "100ms",   "Filter Stages=5"},
                                              scratch);
    ASSERT_EQ(out.size(), noise.size());
    for (std::size_t n = 0; n < out.size(); ++n) {
        const float gain = n < 1000 ? 1.0f : n < 3001 ? 0.25f : n < 4410 ? 0.125f : -1.0f;
        ASSERT_EQ(out[n], noise[n] * gain) << "sample " << n;
    }
}

// A choice by any unique beginning of its text or of one of its words, in
// any case, is the choice itself.
TEST(Render, ChoicesByAUniqueBeginning) {
    Scratch scratch;
    const std::vector<std::string> common = {"render", PluginFile("Tavrel"), "--signal",
                                             "noise",  "--duration",         "2000smp"};
    std::vector<std::string> full = common, short_ = common;
    full.insert(full.end(), {"--set", "Filter Type=Notch", "--set", "Input Mode=SE 0 - 10 volts",
                             "--set", "Center Freq=5"});
    short_.insert(short_.end(), {"--set", "Filter Type=no", "--set", "Input Mode=VOLTS", "--set",
                                 "Center Freq=5"});
    EXPECT_EQ(RenderMono(full, scratch, "full.wav"), RenderMono(short_, scratch, "short.wav"));
    const RunResult unknown = Modhost(
        {"render", PluginFile("Tavrel"), "-o", scratch.Path("x.wav"), "--set", "Input Mode=hz/x"});
    EXPECT_EQ(unknown.exitCode, 3);
    EXPECT_NE(unknown.err.find("\"hz/x\" is not a choice of pin \"Input Mode\""), std::string::npos)
        << unknown.err;
}

// Generation 2: the host splits the block at the event.
TEST(Render, TimedThresholdChangesOnTheGate) {
    Scratch scratch;
    WriteFloatWav(scratch.Path("level.wav"), kRate, {std::vector<float>(3000, 0.3f)});
    const std::vector<float> out =
        RenderMono({"render", PluginFile("Sarnic"), "--in", scratch.Path("level.wav"), "--block",
                    "512", "--set", "Threshold=0", "--at", "1000smp", "Threshold=5", "--at",
                    "2222smp", "Threshold=-1"},
                   scratch);
    ASSERT_EQ(out.size(), 3000u);
    for (std::size_t n = 0; n < out.size(); ++n) {
        ASSERT_EQ(out[n], n >= 1000 && n < 2222 ? 0.0f : 0.3f) << "sample " << n;
    }
}

// A constant is a one-off change, not a stream: Tavrel with nothing
// streaming is silent, and the gate given constants computes a block, asks
// to sleep, and its output holds its last sample.
TEST(Render, ConstantsAreOneOffChanges) {
    Scratch scratch;
    const std::vector<float> silent =
        RenderMono({"render", PluginFile("Tavrel"), "--set", "Input=5", "--duration", "4000smp"},
                   scratch, "t.wav");
    ASSERT_EQ(silent.size(), 4000u);
    for (float s : silent) ASSERT_EQ(s, 0.0f);

    const std::vector<float> streamed = RenderMono(
        {"render", PluginFile("Tavrel"), "--signal", "Input=sine:1000", "--duration", "4000smp"},
        scratch, "s.wav");
    float peak = 0;
    for (float s : streamed) peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 0.1f);

    const std::vector<float> held =
        RenderMono({"render", PluginFile("Sarnic"), "--set", "Input=5", "--set", "Threshold=0",
                    "--block", "256", "--duration", "3000smp"},
                   scratch, "g.wav");
    ASSERT_EQ(held.size(), 3000u);
    for (float s : held) ASSERT_EQ(s, 0.5f);
}

// The gate with a threshold far below passes its input unchanged, so the
// output shows the signal itself.
std::vector<float> Signal(const std::vector<std::string>& feed, const Scratch& scratch) {
    std::vector<std::string> args = {"render",         PluginFile("Sarnic"), "--set",
                                     "Threshold=-100", "--duration",         "2000smp"};
    args.insert(args.end(), feed.begin(), feed.end());
    return RenderMono(args, scratch);
}

TEST(Render, SignalsAndRampsInVolts) {
    Scratch scratch;
    constexpr double kPi = 3.14159265358979323846;
    const std::vector<float> sine = Signal({"--signal", "sine:1000,level=2,offset=1"}, scratch);
    ASSERT_EQ(sine.size(), 2000u);
    for (std::size_t n = 0; n < sine.size(); ++n) {
        ASSERT_NEAR(sine[n], 0.2 * std::sin(2 * kPi * 1000 * n / kRate) + 0.1, 1e-6) << n;
    }
    const std::vector<float> impulse = Signal({"--signal", "Input=impulse,level=10"}, scratch);
    EXPECT_EQ(impulse[0], 1.0f);
    for (std::size_t n = 1; n < impulse.size(); ++n) ASSERT_EQ(impulse[n], 0.0f);

    const std::vector<float> noise = Signal({"--signal", "noise,level=3"}, scratch);
    double sum = 0, energy = 0;
    for (float s : noise) {
        ASSERT_LE(std::fabs(s), 0.3f);
        sum += s;
        energy += s * s;
    }
    EXPECT_NEAR(sum / 2000, 0.0, 0.02);
    EXPECT_NEAR(std::sqrt(energy / 2000), 0.3 / std::sqrt(3.0), 0.01);  // uniform noise

    // Linear from 1 V to 3 V between samples 500 and 1500, then held.
    const std::vector<float> linear = Signal({"--ramp", "Input=1..3,500smp..1500smp"}, scratch);
    for (std::size_t n = 0; n < linear.size(); ++n) {
        const double volts = n < 500 ? 1 : n > 1500 ? 3 : 1 + 2 * (n - 500.0) / 1000;
        ASSERT_NEAR(linear[n], volts / 10, 1e-7) << n;
    }
    // Exponential over the whole render: doubling every 1000 samples.
    const std::vector<float> exponential = Signal({"--ramp", "Input=1..4,exp"}, scratch);
    for (std::size_t n = 0; n < exponential.size(); ++n) {
        ASSERT_NEAR(exponential[n], 0.1 * std::pow(2.0, n / 1000.0), 1e-7) << n;
    }

    // A sweep of a sine from 100 Hz to 10 kHz: zero crossings come ever faster.
    const std::vector<float> sweep = Signal({"--signal", "sweep:100:10000"}, scratch);
    int early = 0, late = 0;
    for (std::size_t n = 1; n < sweep.size(); ++n) {
        const bool crossing = (sweep[n - 1] < 0) != (sweep[n] < 0);
        if (crossing && n < 400) ++early;
        if (crossing && n >= 1600) ++late;
    }
    EXPECT_LT(early, 4);
    EXPECT_GT(late, 40);
}

// A profile that names two signal inputs: --in's channels feed them in
// order, with no --map, and what is left over on either side is warned of.
TEST(Render, ProfileSignalsTakeTheFileChannelsInOrder) {
    Scratch scratch;
    const std::string gate = scratch.Path("Sarnic" + std::filesystem::path(PluginFile("Sarnic")).extension().string());
    std::filesystem::copy_file(PluginFile("Sarnic"), gate);
    scratch.WriteText("Sarnic.profile",
                      R"({"module": "Sarnic 1.1+", "signals": ["Input", "Threshold"]})");
    const std::vector<float> input = Noise(3000, 0.5f, 11);
    const std::vector<float> threshold = Noise(3000, 0.5f, 12);
    WriteFloatWav(scratch.Path("two.wav"), kRate, {input, threshold});
    WriteFloatWav(scratch.Path("three.wav"), kRate, {input, threshold, input});
    WriteFloatWav(scratch.Path("one.wav"), kRate, {input});

    const RunResult two = Modhost({"render", gate, "--in", scratch.Path("two.wav"), "-o",
                                   scratch.Path("two-out.wav")});
    ASSERT_EQ(two.exitCode, 0) << two.err;
    EXPECT_EQ(two.err.find("warning"), std::string::npos) << two.err;
    EXPECT_NE(two.out.find("\"Threshold\" from --in channel 2"), std::string::npos) << two.out;
    const SoundData out = ReadSoundFile(scratch.Path("two-out.wav"));
    ASSERT_EQ(out.channel.size(), 1u);
    ASSERT_EQ(out.channel[0].size(), input.size());
    for (std::size_t n = 0; n < input.size(); ++n) {
        ASSERT_EQ(out.channel[0][n], input[n] >= threshold[n] ? input[n] : 0.0f) << n;
    }

    struct Case {
        const char* file;
        const char* warning;
        const char* ending;  // of the same warning's line
    };
    for (const Case& c : {Case{"three.wav", "channel 3 of --in \"", "three.wav\" feeds no pin"},
                          Case{"one.wav", "the signal input \"Threshold\" is fed by nothing",
                               "holds its default"}}) {
        const RunResult run = Modhost({"render", gate, "--in", scratch.Path(c.file), "-o",
                                       scratch.Path("out.wav")});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::size_t at = run.err.find(c.warning);
        ASSERT_NE(at, std::string::npos) << c.file << ": " << run.err;
        const std::string line = run.err.substr(at, run.err.find('\n', at) - at);
        EXPECT_NE(line.find(c.ending), std::string::npos) << line;
    }
    // --map still chooses: channel 3 to the threshold, channel 2 left over.
    const RunResult mapped =
        Modhost({"render", gate, "--in", scratch.Path("three.wav"), "--map", "Input=1", "--map",
                 "Threshold=3", "-o", scratch.Path("out.wav")});
    ASSERT_EQ(mapped.exitCode, 0) << mapped.err;
    EXPECT_NE(mapped.err.find("channel 2 of --in"), std::string::npos) << mapped.err;
}

// An interrupted render leaves neither the file nor its temporary behind.
TEST(Render, InterruptedRenderLeavesNothing) {
    Scratch scratch;
    for (int signal : {SIGINT, SIGTERM}) {
        const int ended =
            ModhostSignalled({"render", PluginFile("Tavrel"), "-o", scratch.Path("long.wav"),
                              "--signal", "noise", "--duration", "40000s", "--quiet"},
                             signal, [&] { return !scratch.List().empty(); });
        EXPECT_EQ(ended, signal);
        EXPECT_TRUE(scratch.List().empty());
    }
}

// A sound file through a pipe, where libsndfile cannot measure it, is read as
// far as its data goes: an AU stream that does not tell its length (it asked
// for all memory before), and a WAV whose header promises more than it holds.
TEST(Render, ReadsAPipedFileAsFarAsItsDataGoes) {
    Scratch scratch;
    const std::vector<float> noise = Noise(100, 0.5f, 3);
    std::string au = ".snd";
    const auto word = [&au](std::uint32_t w) {
        for (int shift = 24; shift >= 0; shift -= 8) au += static_cast<char>((w >> shift) & 0xff);
    };
    // Big-endian: data offset, data size (unknown), 32-bit float, rate, channels.
    for (std::uint32_t w : {24u, 0xffffffffu, 6u, static_cast<std::uint32_t>(kRate), 1u}) word(w);
    for (float s : noise) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &s, sizeof bits);
        word(bits);
    }
    WriteFloatWav(scratch.Path("in.wav"), kRate, {noise});
    std::ifstream in(scratch.Path("in.wav"), std::ios::binary);
    std::string wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    wav.replace(wav.find("data") + 4, 4, "\xff\xff\xff\xff");

    for (const auto& [data, warning] :
         {std::make_pair(au, ""), std::make_pair(wav, "looks cut short or damaged")}) {
        const RunResult run = Modhost({"render", PluginFile("Tavrel"), "-o",
                                       scratch.Path("out.wav"), "--in", "/dev/stdin", "-q"},
                                      {}, Output::File, &data);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const SoundData out = ReadSoundFile(scratch.Path("out.wav"));
        ASSERT_EQ(out.channels, 1);
        EXPECT_EQ(out.channel[0].size(), noise.size());
        if (*warning == '\0') {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_NE(run.err.find(warning), std::string::npos) << run.err;
        }
    }
}

// Renders that succeed but hold something the user must hear about: the
// warning on standard error and the figure in the summary. Inputs in the
// scratch folder: nan.wav (a NaN and an infinity in 4410 samples), stereo.wav,
// three.wav (three channels) and cut.wav (a 16-bit file cut short).
struct WarningCase {
    const char* name;
    std::vector<std::string> args;  // after "render"; {dir} is the scratch folder
    const char* warning;            // in standard error
    const char* summary;            // in standard output
};

void PrintTo(const WarningCase& c, std::ostream* out) { *out << c.name; }

class Warnings : public ::testing::TestWithParam<WarningCase> {};

void WriteCutWav(const std::string& path) {
    SF_INFO info = {};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    const std::vector<float> samples(kRate, 0.25f);
    sf_writef_float(file, samples.data(), kRate);
    sf_close(file);
    ASSERT_EQ(truncate(path.c_str(), 30000), 0);
}

TEST_P(Warnings, AreSaidAndCounted) {
    const WarningCase& c = GetParam();
    Scratch scratch;
    std::vector<float> special(4410, 0.1f);
    special[100] = std::nanf("");
    special[200] = INFINITY;
    WriteFloatWav(scratch.Path("nan.wav"), kRate, {special});
    const std::vector<float> noise = Noise(2000, 0.5f, 5);
    WriteFloatWav(scratch.Path("stereo.wav"), kRate, {noise, noise});
    WriteFloatWav(scratch.Path("three.wav"), kRate, {noise, noise, noise});
    WriteCutWav(scratch.Path("cut.wav"));

    std::vector<std::string> args = {"render"};
    for (const std::string& arg : c.args)
        args.push_back(Expand(arg, {{"{dir}", scratch.Path("")}}));
    const RunResult run = Modhost(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.rfind("modhost render: warning: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
    EXPECT_NE(run.out.find(c.summary), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("nan"), std::string::npos) << run.out;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Render, Warnings,
    ::testing::Values(
        WarningCase{"NonFiniteInputAndOutput", {PluginFile("Tavrel"), "-o", "{dir}o.wav", "--in", "{dir}nan.wav"},
                    "of 4410 samples of \"Output\" are not finite", "not finite"},
        WarningCase{"NonFiniteInputCounted", {PluginFile("Tavrel"), "-o", "{dir}o.wav", "--in", "{dir}nan.wav"},
                    "--in \"", "RMS"},
        WarningCase{"ClippedInPcm16", {PluginFile("Sarnic"), "-o", "{dir}c.wav", "--encoding", "pcm16", "--signal", "sine:100,level=20", "--set", "Threshold=-20"},
                    "samples of \"Output\" lie beyond full scale (10 V) and were clipped", "clipped"},
        WarningCase{"ClippedInFlac", {PluginFile("Sarnic"), "-o", "{dir}c.flac", "--signal", "sine:100,level=20", "--set", "Threshold=-20"},
                    "were clipped in the file (FLAC, 24-bit)", "clipped"},
        WarningCase{"CutShortFile", {PluginFile("Sarnic"), "-o", "{dir}o.wav", "--in", "{dir}cut.wav", "--set", "Threshold=-20"},
                    "looks cut short or damaged", "peak"},
        WarningCase{"ThirdChannelUnused", {PluginFile("Sarnic"), "-o", "{dir}o.wav", "--in", "{dir}three.wav", "--map", "Input=1", "--map", "Threshold=2"},
                    "channel 3 of --in", "\"Threshold\" from --in channel 2"},
        WarningCase{"MainInputNotFed", {PluginFile("Tavrel"), "-o", "{dir}o.wav", "--in", "{dir}stereo.wav", "--map", "Center Freq=2"},
                    "the main input \"Input\" is fed by nothing", "inputs: \"Center Freq\" from --in channel 2"}),
    [](const ::testing::TestParamInfo<WarningCase>& info) { return std::string(info.param.name); });
// clang-format on

struct FormatCase {
    const char* name;
    std::vector<std::string> options;
    int format;
    float tolerance;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class Formats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Formats, WritesTheFormatAndNothingElse) {
    const FormatCase& c = GetParam();
    Scratch scratch;
    const std::vector<float> noise = Noise(2000, 0.9f, 3);
    WriteFloatWav(scratch.Path("in.wav"), 48000, {noise, noise});
    std::vector<std::string> args = {
        "render", PluginFile("Sarnic"), "--in",  scratch.Path("in.wav"),
        "--map",  "threshold=2",        "--map", "0=1",
        "-o",     scratch.Path(c.name)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = Modhost(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("peak"), std::string::npos) << run.out;
    EXPECT_EQ(scratch.List(), (std::vector<std::string>{"in.wav", c.name}));
    const SoundData sound = ReadSoundFile(scratch.Path(c.name));
    EXPECT_EQ(sound.format, c.format);
    EXPECT_EQ(sound.sampleRate, 48000);
    ASSERT_EQ(sound.channels, 1);
    ASSERT_EQ(sound.channel[0].size(), noise.size());
    // Input equal to Threshold passes: the output is the input.
    for (std::size_t n = 0; n < noise.size(); ++n)
        ASSERT_NEAR(sound.channel[0][n], noise[n], c.tolerance) << n;
}

INSTANTIATE_TEST_SUITE_P(
    Render, Formats,
    ::testing::Values(FormatCase{"out.wav", {}, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.0f},
                      FormatCase{
                          "out.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1.0f / (1 << 23)},
                      FormatCase{"out.aiff",
                                 {"--encoding", "pcm16"},
                                 SF_FORMAT_AIFF | SF_FORMAT_PCM_16,
                                 1.0f / (1 << 15)},
                      FormatCase{"out.snd",
                                 {"--format", "wav", "--encoding", "pcm24"},
                                 SF_FORMAT_WAV | SF_FORMAT_PCM_24,
                                 1.0f / (1 << 23)}),
    [](const ::testing::TestParamInfo<FormatCase>& info) {
        std::string name = info.param.name;
        return name.substr(name.find('.') + 1) + std::to_string(info.index);
    });

}  // namespace
}  // namespace tools_test
