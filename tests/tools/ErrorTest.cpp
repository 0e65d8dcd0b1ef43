// Every bad input: modhost names what was wrong, exits non-zero and leaves
// nothing behind (no output, no temporary file).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "Modhost.h"

namespace tools_test {
namespace {

// A sanitizer turns a crash into an exit, so rows about crashes look for
// "ended the process", not for the signal.
// Placeholders in the arguments: {dir} the scratch folder, {tavrel} and
// {sarnic} the plug-ins, {noexports} a library that is no plug-in,
// {crashing}, {hanging} and {truncated} plug-ins that crash, hang or cannot
// be mapped while they are loaded and described.
struct ErrorCase {
    // The row's name, used both by PrintTo and by the instantiation's name generator as the test's
    // suffix, so it has to be unique among the rows and usable as a test name.
    const char* name;
    // Modhost's arguments with placeholders still in them; each argument is expanded on its own,
    // so a placeholder may start a longer argument, as in "{dir}out.wav".
    std::vector<std::string> args;
    // The status modhost must end with: in the rows below, 1 for a plug-in that cannot be found or
    // loaded, 2 for a module that crashes, hangs or proves not linear, 3 for every refusal of the
    // command line or its values.
    int exitCode;
    const char* message;  // must appear in standard error
};

// Found by argument-dependent lookup, so gtest names a failing row by its name in its messages
// rather than printing the struct's bytes.
void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

// Turns one argument's placeholders into this run's paths: {dir} becomes the scratch folder, and
// the others become the built plug-ins and test libraries. The rows put a file name straight after
// {dir}, as in "{dir}out.wav", so they rely on the scratch path ending in a separator.
std::string Expand(const std::string& arg, const Scratch& scratch) {
    // Named with its namespace so the call reaches the general helper that takes a table of pairs,
    // not this function.
    return tools_test::Expand(arg, {{"{dir}", scratch.Path("")},
                                    {"{tavrel}", PluginFile("Tavrel")},
                                    {"{sarnic}", PluginFile("Sarnic")},
                                    {"{noexports}", NO_EXPORTS_PATH},
                                    {"{crashing}", CRASHING_PATH},
                                    {"{hanging}", HANGING_PATH},
                                    {"{truncated}", TRUNCATED_PATH}});
}

// Value-parameterized: one test for each ErrorCase row given to INSTANTIATE_TEST_SUITE_P below.
class BadInput : public ::testing::TestWithParam<ErrorCase> {};

// Builds the inputs the rows refer to, notes the folder's listing, runs modhost once, then checks
// the status, the message, an empty standard output and an unchanged folder.
TEST_P(BadInput, IsNamedAndWritesNothing) {
    const ErrorCase& c = GetParam();
    Scratch scratch;
    // One channel of 1000 samples at 44100 Hz: rows rely on it being readable with exactly one
    // channel ("has channels 1 to 1") and at that rate ("is at 44100 Hz"), so changing either
    // changes what those rows must expect.
    WriteFloatWav(scratch.Path("in.wav"), 44100, {std::vector<float>(1000, 0.1f)});
    // A file with a sound file's extension and no sound in it, so modhost gets past "no such file"
    // and must refuse the contents themselves.
    scratch.WriteText("garbage.wav", "this is no sound file\n");
    // Likewise a ".so" that the system loader refuses, as opposed to a missing file.
    scratch.WriteText("text.so", "this is no library\n");
    // Taken after the fixture files exist, so the final comparison sees only files modhost itself
    // created or removed, such as an output or a temporary file left by a refused run.
    const std::vector<std::string> before = scratch.List();

    std::vector<std::string> args;
    // Expanded per argument; args with no placeholder pass through unchanged.
    for (const std::string& arg : c.args) args.push_back(Expand(arg, scratch));
    const RunResult run = Modhost(args);
    // Standard error goes with a wrong status so the failure shows what modhost actually said.
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    // A substring check: the message may be longer and carry a prefix, so rows give only the part
    // that names what was wrong.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << "expected [" << c.message << "] in:\n"
                                                          << run.err;
    // No refusal may print anything to standard output, not even part of a report.
    EXPECT_EQ(run.out, "");
    // An unchanged listing proves no output, partial file or temporary file was left, and that no
    // fixture was overwritten or deleted.
    EXPECT_EQ(scratch.List(), before);
}

// The base render line, writing into the scratch folder; rows that only differ by options build on
// it through Render.
const std::vector<std::string> kRender = {"render", "{tavrel}", "-o", "{dir}out.wav"};
// The base response line; "{dir}r" is a path and a name without extension, which response requires
// (see the ResponseOnlyAnExtension row).
const std::vector<std::string> kResponse = {"response", "{tavrel}", "-o", "{dir}r"};

// Appends a row's options after the base line, so they follow the plug-in and -o; for example
// Render({"--block", "0"}) gives render {tavrel} -o {dir}out.wav --block 0.
std::vector<std::string> Render(std::vector<std::string> extra) {
    // Copied, so kRender stays the same for every row that uses it.
    std::vector<std::string> args = kRender;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// The same for response: for example Response({"--points", "1"}) gives response {tavrel} -o {dir}r
// --points 1.
std::vector<std::string> Response(std::vector<std::string> extra) {
    std::vector<std::string> args = kResponse;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// One row per refusal: the rows read best as a table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Modhost, BadInput,
    ::testing::Values(
        // The plug-in.
        ErrorCase{"MissingPlugin", {"render", "{dir}none.so", "-o", "{dir}out.wav"}, 1, "none.so: no such file"},
        ErrorCase{"TextFileAsPlugin", {"render", "{dir}text.so", "-o", "{dir}out.wav"}, 1, "text.so: the system loader refused it"},
        ErrorCase{"LibraryWithoutEntries", {"render", "{noexports}", "-o", "{dir}out.wav"}, 1, "NoExports"},
        ErrorCase{"ResponseOfMissingPlugin", {"response", "{dir}none.so", "-o", "{dir}r"}, 1, "no such file"},
        ErrorCase{"ValidateMissingPlugin", {"validate", "{dir}none.so", "-q"}, 1, "none.so: no such file"},
        // Plug-ins that crash or hang while loaded or described: a child process finds out.
        ErrorCase{"ValidateCrashingEntry", {"validate", "{crashing}", "-q"}, 2, "Crashing.so: its module, while describing itself, ended the process"},
        ErrorCase{"InfoCrashingEntry", {"info", "{crashing}"}, 2, "while describing itself, ended the process"},
        ErrorCase{"RenderCrashingEntry", {"render", "{crashing}", "-o", "{dir}out.wav"}, 2, "ended the process"},
        ErrorCase{"ValidateHangingEntry", {"validate", "{hanging}", "--timeout", "1", "-q"}, 2, "Hanging.so: its module, while describing itself, did not finish within 1 s"},
        ErrorCase{"ValidateTruncatedPlugin", {"validate", "{truncated}", "-q"}, 1, "Truncated.so: loading it ended the process"},
        ErrorCase{"InfoTruncatedPlugin", {"info", "{truncated}"}, 1, "loading it ended the process"},
        ErrorCase{"RenderTruncatedPlugin", {"render", "{truncated}", "-o", "{dir}out.wav"}, 1, "loading it ended the process"},
        ErrorCase{"ResponseTruncatedPlugin", {"response", "{truncated}", "-o", "{dir}r"}, 1, "loading it ended the process"},
        // Usage: every parser refusal ends with status 3.
        ErrorCase{"NoCommand", {}, 3, "A subcommand is required"},
        ErrorCase{"UnknownCommand", {"rendr", "{tavrel}"}, 3, "unknown command 'rendr'"},
        ErrorCase{"UnknownOption", Render({"--bogus"}), 3, "--bogus"},
        ErrorCase{"RenderWithoutPlugin", {"render"}, 3, "PLUGIN is required"},
        ErrorCase{"ValidateWithoutPlugin", {"validate"}, 3, "PLUGIN is required"},
        ErrorCase{"NotANumberForBlock", Render({"--block", "big"}), 3, "--block"},
        ErrorCase{"StrictnessOutOfRange", {"validate", "{tavrel}", "--strictness", "11"}, 3, "--strictness"},
        ErrorCase{"NegativeSeed", {"validate", "{tavrel}", "--seed", "-1"}, 3, "a seed is a whole number from 0"},
        ErrorCase{"SeedBeyond64Bits", {"validate", "{tavrel}", "--seed", "18446744073709551616"}, 3, "a seed is a whole number from 0 to 18446744073709551615"},
        ErrorCase{"ZeroTimeout", {"validate", "{tavrel}", "--timeout", "0"}, 3, "--timeout"},
        ErrorCase{"NegativeTimeout", {"validate", "{tavrel}", "--timeout", "-5"}, 3, "--timeout"},
        ErrorCase{"UnknownCheck", {"validate", "{tavrel}", "--only", "no-such-check"}, 3, "--only"},
        // Pins and their values.
        ErrorCase{"UnknownPin", Render({"--set", "Cutoff=3"}), 3, "--set \"Cutoff=3\": Tavrel has no pin \"Cutoff\""},
        ErrorCase{"UnknownChoice", Render({"--set", "Filter Type=Bandpass"}), 3, "\"Bandpass\" is not a choice of pin \"Filter Type\" (choices: LP (0), HP (1), BP (2), Notch (3), Custom (4))"},
        ErrorCase{"ChoiceNumberNotInList", Render({"--set", "Filter Stages=9"}), 3, "\"9\" is not a choice of pin \"Filter Stages\" (choices: 2, 3, 4, 5, 6, 7, 8)"},
        ErrorCase{"VoltsOutOfRange", Render({"--set", "Center Freq=20001"}), 3, "value 20001 V is out of range for pin \"Center Freq\" (0 to 20000 V)"},
        ErrorCase{"NotANumber", Render({"--set", "Bandwidth=wide"}), 3, "\"wide\" is no value for audio pin \"Bandwidth\""},
        ErrorCase{"NoEquals", Render({"--set", "Bandwidth"}), 3, "--set \"Bandwidth\": write PIN=VALUE"},
        ErrorCase{"OutputPinSet", Render({"--set", "Output=1"}), 3, "pin \"Output\" of Tavrel is not an input"},
        ErrorCase{"PinGivenTwice", Render({"--signal", "noise", "--set", "Input=1"}), 3, "pin \"Input\" is given twice: by --signal and by --set"},
        ErrorCase{"RampOnListPin", Render({"--ramp", "Filter Type=0..3"}), 3, "\"Filter Type\" is not an audio pin"},
        ErrorCase{"RampOutOfRange", Render({"--ramp", "Bandwidth=1..30"}), 3, "end 30 V is out of range for pin \"Bandwidth\""},
        ErrorCase{"SignalBelowRange", Render({"--signal", "Center Freq=sine:2"}), 3, "lowest value -5 V is out of range for pin \"Center Freq\""},
        ErrorCase{"UnknownSignal", Render({"--signal", "square:100"}), 3, "unknown signal \"square\""},
        ErrorCase{"SineAboveNyquist", Render({"--signal", "sine:30000"}), 3, "\"30000\" is no frequency between 0 and 22050 Hz"},
        ErrorCase{"ExponentialThroughZero", Render({"--ramp", "Input=-1..1,exp"}), 3, "exponential ramp needs FROM and TO of the same sign"},
        ErrorCase{"SignalOverflowsASample", Render({"--signal", "sine:1000,level=1e40"}), 3, "level and offset overflow a 32-bit sample"},
        ErrorCase{"SignalKeyTwice", Render({"--signal", "sine:1000,level=3,level=4"}), 3, "level is given twice"},
        ErrorCase{"ValueOverflowsASample", {"render", "{sarnic}", "-o", "{dir}out.wav", "--set", "Threshold=1e40"}, 3, "overflows a 32-bit sample"},
        ErrorCase{"RampOverflowsASample", {"render", "{sarnic}", "-o", "{dir}out.wav", "--ramp", "Threshold=0..-1e40"}, 3, "overflows a 32-bit sample"},
        // Times.
        ErrorCase{"ChangePastTheEnd", Render({"--duration", "0.5s", "--at", "0.5s", "Filter Type=HP"}), 3, "--at 0.5s: past the end of the render"},
        ErrorCase{"TimeWithoutUnit", Render({"--at", "2.5", "Filter Type=HP"}), 3, "give seconds (2.5s), milliseconds (250ms) or whole samples (110250smp); a bare number is no time"},
        ErrorCase{"DurationWithoutUnit", Render({"--duration", "1"}), 3, "--duration \"1\": give seconds (2.5s)"},
        ErrorCase{"RampSpanWithoutUnit", Render({"--ramp", "Center Freq=200..4000,100..200"}), 3, "--ramp \"100\": give seconds"},
        ErrorCase{"FractionOfASample", Render({"--at", "2.5smp", "Filter Type=HP"}), 3, "not a whole number of samples"},
        ErrorCase{"RampPastTheEnd", Render({"--ramp", "Center Freq=200..4000,exp,2s..3s"}), 3, "the span ends past the end of the render (1 s, 44100 samples)"},
        ErrorCase{"RampEndingPastTheEnd", Render({"--ramp", "Center Freq=200..4000,0.5s..44101smp"}), 3, "the span ends past the end of the render"},
        ErrorCase{"TimedChangeOnStream", Render({"--signal", "noise", "--at", "100smp", "Input=1"}), 3, "pin \"Input\" streams from --signal and takes no timed values"},
        ErrorCase{"ZeroDuration", Render({"--duration", "0smp"}), 3, "a render lasts 1 to"},
        // Sound files.
        ErrorCase{"MissingSoundFile", Render({"--in", "{dir}none.wav"}), 3, "cannot read sound file"},
        ErrorCase{"UnreadableSoundFile", Render({"--in", "{dir}garbage.wav"}), 3, "garbage.wav"},
        ErrorCase{"ChannelNotInFile", Render({"--in", "{dir}in.wav", "--map", "Input=2"}), 3, "has channels 1 to 1"},
        ErrorCase{"MapWithoutFile", Render({"--map", "Input=1"}), 3, "--map needs a sound file (--in)"},
        ErrorCase{"RateUnlikeFile", Render({"--in", "{dir}in.wav", "--rate", "48000"}), 3, "is at 44100 Hz and modhost does not resample"},
        ErrorCase{"UnknownExtension", {"render", "{tavrel}", "-o", "{dir}out.mp3"}, 3, "cannot tell the format from the name"},
        ErrorCase{"FloatFlac", Render({"--format", "flac", "--encoding", "float"}), 3, "libsndfile cannot write FLAC, 32-bit float"},
        ErrorCase{"MissingFolder", {"render", "{tavrel}", "-o", "{dir}none/out.wav"}, 3, "cannot write"},
        // Rates and blocks the host would not use.
        ErrorCase{"OddSampleRate", Render({"--rate", "12345"}), 3, "--rate 12345 Hz: the host runs at one of"},
        ErrorCase{"ZeroBlock", Render({"--block", "0"}), 3, "--block 0: the host's blocks hold 1 to 8192 samples"},
        ErrorCase{"HugeBlock", Render({"--block", "100000"}), 3, "--block 100000"},
        ErrorCase{"ResponseOddRate", Response({"--rate", "1000"}), 3, "--rate 1000 Hz"},
        // Response settings.
        ErrorCase{"VaryUnknownChoice", Response({"--vary", "Filter Type=LP,Bell"}), 3, "\"Bell\" is not a choice of pin \"Filter Type\""},
        ErrorCase{"VaryAndSetOnePin", Response({"--set", "Filter Stages=2", "--vary", "Filter Stages=2,4"}), 3, "pin \"Filter Stages\" is given twice"},
        ErrorCase{"SetTheMeasuredInput", Response({"--set", "Input=1"}), 3, "pin \"Input\" carries the measuring signal"},
        ErrorCase{"FrequencyAboveNyquist", Response({"--freqs", "100,30000"}), 3, "--freqs 30000 Hz: frequencies lie above 0 and below half the sample rate"},
        ErrorCase{"OnePoint", Response({"--points", "1"}), 3, "--points 1: give 2 to"},
        ErrorCase{"VaryGivesTooManyCurves", Response({"--vary", "a0=1,2,3,4,5,6,7,8,9,10", "--vary", "a1=1,2,3,4,5,6,7,8,9,10", "--vary", "a2=1,2,3,4,5,6,7,8,9,10", "--vary", "b1=1,2"}), 3, "--vary: the values give more than 1000 curves"},
        ErrorCase{"UnknownMethod", Response({"--method", "chirp"}), 3, "--method \"chirp\": impulse or sines"},
        ErrorCase{"OutputPinAsInput", Response({"--input", "Output"}), 3, "--input \"Output\": pin \"Output\" is not an audio input"},
        ErrorCase{"ResponseIntoAFolder", {"response", "{tavrel}", "-o", "{dir}", "--no-plot"}, 3, "is a folder; give a name in it, such as"},
        ErrorCase{"ResponseIntoAFolderWithoutSlash", {"response", "{tavrel}", "-o", "/tmp", "--no-plot"}, 3, "-o \"/tmp\" is a folder"},
        ErrorCase{"ResponseWithoutName", {"response", "{tavrel}", "-o", "", "--no-plot"}, 3, "-o \"\": give a path and a name without extension"},
        ErrorCase{"ResponseOnlyAnExtension", {"response", "{tavrel}", "-o", "{dir}.csv", "--no-plot"}, 3, "give a path and a name without extension"},
        ErrorCase{"LevelOverflowsASample", Response({"--level", "1e40", "--no-plot"}), 3, "--level 1e+40: give volts above 0, at most"},
        ErrorCase{"NonLinearBySines", {"response", "{sarnic}", "-o", "{dir}r", "--method", "sines", "--points", "5", "--no-plot"}, 2, "Sarnic is not linear: at 20 Hz its output is no steady sine"},
        ErrorCase{"NonLinearByImpulse", {"response", "{sarnic}", "-o", "{dir}r", "--no-plot"}, 2, "Sarnic is not linear: its responses to a positive and a negative impulse"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace tools_test
