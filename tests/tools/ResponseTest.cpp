// modhost response end to end: a known band-pass measured through the
// plug-in, the two methods against each other, and the plots.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "Modhost.h"

namespace tools_test {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The CSV as columns by header, numbers parsed ("-inf" included).
struct Table {
    std::vector<std::string> headers;
    std::vector<std::vector<double>> columns;
    // Linear search on the exact header text. With duplicate headers the first one wins, and a
    // missing header throws, so a test fails loudly instead of reading an empty column.
    const std::vector<double>& Column(const std::string& header) const {
        for (std::size_t c = 0; c < headers.size(); ++c) {
            if (headers[c] == header) return columns[c];
        }
        throw std::runtime_error("no column " + header);
    }
};

// Splits one line at commas that lie outside double quotes. Each quote flips the quoted state and
// is itself dropped. Starting with one empty field means an empty line gives one empty field and
// "a,,b" gives three fields; `1,"x, y",2` gives 1, x, y and 2.
std::vector<std::string> CsvRow(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// A missing or empty file gives a Table with no headers, so every Column call on it throws.
// std::stod reads "-inf" as negative infinity but throws on an empty or non-numeric field.
Table ReadCsv(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    Table table;
    if (!std::getline(in, line)) return table;
    table.headers = CsvRow(line);
    table.columns.assign(table.headers.size(), {});
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = CsvRow(line);
        // Bounded by both counts: a short row leaves later columns shorter, and fields beyond the
        // header are ignored.
        for (std::size_t c = 0; c < fields.size() && c < table.columns.size(); ++c) {
            table.columns[c].push_back(std::stod(fields[c]));
        }
    }
    return table;
}

// The exact band-pass section, for the shape of its skirts.
double BandPassDb(double frequency, double centre, double octaves, double rate) {
    // Magnitude in dB of one band-pass biquad with a 0 dB peak. w0 is the centre in radians per
    // sample, about 0.1425 for 1000 Hz at 44100 Hz.
    const double w0 = 2 * kPi * centre / rate;
    const double s = std::sin(w0), c = std::cos(w0);
    // Turns a bandwidth in octaves into alpha; the w0/s factor scales the octave width by the
    // section's frequency warping.
    const double alpha = s * std::sinh(std::log(2.0) / 2 * octaves * w0 / s);
    // Stands for z^-1 on the unit circle: magnitude 1, angle minus the frequency in radians per
    // sample.
    const std::complex<double> z = std::polar(1.0, -2 * kPi * frequency / rate);
    const std::complex<double> h =
        alpha * (1.0 - z * z) / ((1 + alpha) - 2 * c * z + (1 - alpha) * z * z);
    // At 0 Hz, and at half the rate, 1 - z² is zero, so this returns -inf.
    return 20 * std::log10(std::abs(h));
}

// A one-octave band-pass at 1000 Hz. Every Response run gets these settings, and Header repeats
// them in the column names it expects.
const char* const kBandPass[] = {"--set", "Filter Type=BP", "--set", "Center Freq=1000",
                                 "--set", "Bandwidth=1"};

// Builds the command line in a fixed order: plug-in, output prefix inside the scratch folder,
// band-pass settings, the caller's extras, then --no-plot unless a plot is wanted.
RunResult Response(const Scratch& scratch, const std::string& prefix,
                   std::vector<std::string> extra, bool plot = false) {
    std::vector<std::string> args = {"response", PluginFile("Tavrel"), "-o", scratch.Path(prefix)};
    args.insert(args.end(), std::begin(kBandPass), std::end(kBandPass));
    args.insert(args.end(), extra.begin(), extra.end());
    if (!plot) args.push_back("--no-plot");
    return Modhost(args);
}

// The column name of one --vary run: the fixed settings, then the stage count, then the quantity.
// Header(4, "magnitude_db") ends in "Filter Stages=4 magnitude_db".
std::string Header(int stages, const char* what) {
    return "Filter Type=BP; Center Freq=1000; Bandwidth=1; Filter Stages=" +
           std::to_string(stages) + " " + what;
}

TEST(Response, BandPassPeaksAtItsCentreAndFallsByItsStages) {
    Scratch scratch;
    // Around the centre, finely; then the skirts.
    const RunResult peak = Response(
        scratch, "peak",
        {"--vary", "Filter Stages=2,4,8", "--from", "800", "--to", "1250", "--points", "101"});
    ASSERT_EQ(peak.exitCode, 0) << peak.err;
    const Table around = ReadCsv(scratch.Path("peak.csv"));
    const std::vector<double>& f = around.Column("frequency_hz");
    ASSERT_EQ(f.size(), 101u);
    for (int stages : {2, 4, 8}) {
        const std::vector<double>& db = around.Column(Header(stages, "magnitude_db"));
        const auto top = std::max_element(db.begin(), db.end()) - db.begin();
        EXPECT_NEAR(f[static_cast<std::size_t>(top)], 1000.0, 10.0) << stages << " stages";
        EXPECT_NEAR(db[static_cast<std::size_t>(top)], 0.0, 0.05) << stages << " stages";
        // Index 50, the middle of 101 points, is 1000 Hz only on a geometric grid, since sqrt(800
        // × 1250) = 1000. A linear grid's middle would be 1025 Hz.
        EXPECT_NEAR(db[50], 0.0, 0.05) << stages << " stages, at 1000 Hz";
    }

    const RunResult skirts =
        Response(scratch, "skirts",
                 {"--vary", "Filter Stages=2,4,8", "--freqs", "62.5,125,250,500,2000,4000"});
    ASSERT_EQ(skirts.exitCode, 0) << skirts.err;
    const Table table = ReadCsv(scratch.Path("skirts.csv"));
    const std::vector<double>& freqs = table.Column("frequency_hz");
    const std::vector<double>& two = table.Column(Header(2, "magnitude_db"));
    // n stages fall n times as far as one section: against the exact section...
    for (std::size_t i = 0; i < freqs.size(); ++i) {
        // Two stages must read twice one exact section's dB at every listed frequency. The 44100
        // passed here must match the rate of the run.
        EXPECT_NEAR(two[i], 2 * BandPassDb(freqs[i], 1000, 1, 44100), 0.05) << freqs[i] << " Hz";
    }
    // ... and against each other, down to where single precision ends.
    for (int stages : {4, 8}) {
        const std::vector<double>& db = table.Column(Header(stages, "magnitude_db"));
        for (std::size_t i = 0; i < freqs.size(); ++i) {
            // Below -110 dB the single-precision output is mostly rounding, so those points are
            // skipped.
            if (db[i] < -110) continue;
            // Expected is stages/2 times the two-stage value: two stages at -20 dB give -80 dB for
            // eight. The tolerance grows with the count, to 0.04 dB for four stages and 0.08 dB
            // for eight.
            EXPECT_NEAR(db[i], stages / 2.0 * two[i], 0.01 * stages)
                << stages << " stages, " << freqs[i] << " Hz";
        }
    }
    // The low skirt rises by about 6 dB per octave for every stage.
    const double perSection = BandPassDb(125, 1000, 1, 44100) - BandPassDb(62.5, 1000, 1, 44100);
    EXPECT_NEAR(perSection, 6.1, 0.05);
    for (int stages : {2, 4}) {
        const std::vector<double>& db = table.Column(Header(stages, "magnitude_db"));
        // Rows follow the --freqs order, so db[0] and db[1] are 62.5 and 125 Hz. Dividing by the
        // stage count gives the rise per section.
        EXPECT_NEAR((db[1] - db[0]) / stages, perSection, 0.02) << stages << " stages";
    }
}

TEST(Response, ImpulseAndSinesAgree) {
    Scratch scratch;
    const std::vector<std::string> common = {"--set", "Filter Stages=3", "--freqs",
                                             "100,700,1000,3000,12000"};
    std::vector<std::string> impulse = common, sines = common;
    // Both runs share every setting; only the second one names its method.
    sines.insert(sines.end(), {"--method", "sines"});
    ASSERT_EQ(Response(scratch, "impulse", impulse).exitCode, 0);
    ASSERT_EQ(Response(scratch, "sines", sines).exitCode, 0);
    const Table a = ReadCsv(scratch.Path("impulse.csv"));
    const Table b = ReadCsv(scratch.Path("sines.csv"));
    ASSERT_EQ(a.headers, b.headers);
    // Column 0 is frequency, 1 is magnitude in dB and 2 is phase in degrees, as the loop below
    // reads them.
    ASSERT_EQ(a.headers.size(), 3u);
    for (std::size_t i = 0; i < a.columns[0].size(); ++i) {
        EXPECT_NEAR(a.columns[1][i], b.columns[1][i], 0.01) << a.columns[0][i] << " Hz";
        double phase = std::fabs(a.columns[2][i] - b.columns[2][i]);
        // Folds the difference across the wrap: 359.95 against 0.0 counts as 0.05, not 359.95.
        phase = std::min(phase, 360 - phase);
        EXPECT_LT(phase, 0.1) << a.columns[0][i] << " Hz";
    }
    // Three band-pass stages: +270 degrees far below the centre, 0 at it.
    EXPECT_NEAR(a.columns[2][2], 0.0, 1.0);
}

// Narrow band-passes at low centres, where single-precision rounding keeps
// the output steady only to about 1e-5 of itself: the sines settle, and agree
// with the impulse.
struct NarrowCase {
    // Both are strings because they are pasted straight into --set arguments and the case name.
    const char* centre;
    const char* bandwidth;
};

// Shows a case by its centre in gtest output instead of as raw bytes.
void PrintTo(const NarrowCase& c, std::ostream* out) { *out << c.centre << " Hz"; }

class SinesSettle : public ::testing::TestWithParam<NarrowCase> {};

TEST_P(SinesSettle, AndAgreeWithTheImpulse) {
    Scratch scratch;
    // Identical arguments apart from the prefix and the method, with 30 points over the default
    // range.
    const auto run = [&](const std::string& prefix, const std::string& method) {
        return Modhost({"response", PluginFile("Tavrel"), "-o", scratch.Path(prefix), "--method",
                        method, "--points", "30", "--set", "Filter Type=BP", "--set",
                        std::string("Center Freq=") + GetParam().centre, "--set",
                        std::string("Bandwidth=") + GetParam().bandwidth, "--no-plot"});
    };
    const RunResult sines = run("sines", "sines");
    ASSERT_EQ(sines.exitCode, 0) << sines.err;
    ASSERT_EQ(run("impulse", "impulse").exitCode, 0);
    const Table a = ReadCsv(scratch.Path("impulse.csv"));
    const Table b = ReadCsv(scratch.Path("sines.csv"));
    ASSERT_EQ(a.columns[0].size(), 30u);
    for (std::size_t i = 0; i < a.columns[0].size(); ++i) {
        // Far from the band, rounding noise weighs more; deeper than -100 dB
        // it is all that is left.
        const double db = a.columns[1][i];
        if (db < -100) continue;
        // Allows 0.01 dB above -40 dB and 0.05 dB from there down to -100 dB. A point at -60 dB
        // may therefore differ by 0.05 dB.
        EXPECT_NEAR(db, b.columns[1][i], db > -40 ? 0.01 : 0.05) << a.columns[0][i] << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(Response, SinesSettle,
                         ::testing::Values(NarrowCase{"100", "0.3"}, NarrowCase{"50", "1"},
                                           NarrowCase{"20", "1"}),
                         [](const ::testing::TestParamInfo<NarrowCase>& info) {
                             // gtest names allow only letters, digits and underscores, so a centre
                             // written with a decimal point would break this name.
                             return std::string("Centre") + info.param.centre;
                         });

// Looks through PATH folders in order for an executable named gnuplot. An unset PATH finds
// nothing, and an empty entry tests "/gnuplot" at the root, not in the current folder.
bool HaveGnuplot() {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (access((folder + "/gnuplot").c_str(), X_OK) == 0) return true;
    }
    return false;
}

TEST(Response, PlotsCarryLegendAndSettings) {
    if (!HaveGnuplot()) GTEST_SKIP() << "gnuplot is not installed";
    Scratch scratch;
    const RunResult run =
        Response(scratch, "plot", {"--vary", "Filter Stages=2,4", "--points", "40"}, true);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The prefix "plot" must give the CSV and both images and nothing else.
    EXPECT_EQ(scratch.List(), (std::vector<std::string>{"plot.csv", "plot.png", "plot.svg"}));
    std::ifstream png(scratch.Path("plot.png"), std::ios::binary);
    char signature[8] = {};
    png.read(signature, 8);
    // The first eight bytes must be the standard PNG signature. A shorter file leaves the rest of
    // the buffer zeroed and fails.
    EXPECT_EQ(std::string(signature, 8), "\x89PNG\r\n\x1a\n");
    std::ifstream svgFile(scratch.Path("plot.svg"));
    std::stringstream svg;
    svg << svgFile.rdbuf();
    // Legend entries for each stage count, the title, the fixed settings joined by commas, and the
    // axis labels.
    for (const char* text :
         {"<svg", "Filter Stages=2", "Filter Stages=4", "Tavrel frequency response",
          "Filter Type=BP, Center Freq=1000, Bandwidth=1", "Magnitude (dB)", "Phase (degrees)",
          "Frequency (Hz)"}) {
        EXPECT_NE(svg.str().find(text), std::string::npos) << text;
    }
}

TEST(Response, AKnownExtensionOfTheNameIsDropped) {
    Scratch scratch;
    // The upper-case ".CSV" is still recognised and dropped, so the output is r.csv, not
    // r.CSV.csv. No --set is given, so the plug-in runs with its own defaults.
    const RunResult run = Modhost({"response", PluginFile("Tavrel"), "-o", scratch.Path("r.CSV"),
                                   "--points", "5", "--no-plot"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(scratch.List(), (std::vector<std::string>{"r.csv"}));
}

// A plot that fails costs the plots, not the measurement.
TEST(Response, WhenPlottingFailsTheCsvIsKept) {
    Scratch scratch;
    // A fake gnuplot in its own folder that prints an error and exits 1.
    ASSERT_EQ(mkdir(scratch.Path("bin").c_str(), 0755), 0);
    scratch.WriteText("bin/gnuplot", "#!/bin/sh\necho 'unknown terminal' >&2\nexit 1\n");
    ASSERT_EQ(chmod(scratch.Path("bin/gnuplot").c_str(), 0755), 0);
    const RunResult run =
        Modhost({"response", PluginFile("Tavrel"), "-o", scratch.Path("r"), "--points", "5"},
                {{"PATH", scratch.Path("bin")}});
    // A failed plot gives status 4 even though the measurement succeeded.
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_NE(run.err.find("gnuplot failed:\nunknown terminal"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("r.csv is written"), std::string::npos) << run.err;
    // The CSV stays and no image is left.
    EXPECT_EQ(scratch.List(), (std::vector<std::string>{"bin", "r.csv"}));
    const Table table = ReadCsv(scratch.Path("r.csv"));
    EXPECT_EQ(table.Column("frequency_hz").size(), 5u);
}

TEST(Response, WithoutGnuplotNothingIsWritten) {
    Scratch scratch;
    std::vector<std::string> args = {"response", PluginFile("Tavrel"), "-o", scratch.Path("r")};
    // PATH names a folder that is never created, so no gnuplot is found. Because --no-plot is
    // absent, the run is refused.
    const RunResult run = Modhost(args, {{"PATH", scratch.Path("empty")}});
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_NE(run.err.find("gnuplot"), std::string::npos) << run.err;
    // The empty folder shows the refusal happens before anything is written.
    EXPECT_TRUE(scratch.List().empty());
}

}  // namespace
}  // namespace tools_test
