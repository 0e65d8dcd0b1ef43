/*
 * Draws a ResponsePlot with gnuplot. The curves go into a whitespace-separated data file, and a
 * script draws a two-panel multiplot from it twice, once to PNG and once to SVG. gnuplot then runs
 * quietly with its complaints captured in a file. Everything lives in a ScratchFolder, which is
 * removed with its files when WritePlots returns or throws.
 */
#include "tools/modhost/Plot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "host/Text.h"
#include "tools/modhost/CommandError.h"
#include "tools/modhost/ParseText.h"
#include "tools/modhost/Platform.h"

namespace tools {
namespace {

// gnuplot's double-quoted strings read backslash escapes, so backslashes and quotes are escaped
// and a newline becomes \n. Windows paths placed in the script survive this way.
std::string GnuplotString(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') quoted += '\\';
        if (c == '\n') {
            quoted += "\\n";
            continue;
        }
        quoted += c;
    }
    return quoted + "\"";
}

// A scratch folder for the data and the script, removed with its files.
class ScratchFolder {
public:
    ScratchFolder() {
        try {
            m_path = platform::MakeScratchFolder("modhost-plot");
        } catch (const std::runtime_error&) {
            throw CommandError(kExitFailed, "cannot make a scratch folder for gnuplot");
        }
    }
    ~ScratchFolder() { platform::RemoveScratch(m_path, m_files); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string File(const std::string& name) {
        // Every name handed out is recorded for removal, so files should be asked for here before
        // they are written.
        m_files.push_back(m_path + "/" + name);
        return m_files.back();
    }

private:
    std::string m_path;
    std::vector<std::string> m_files;
};

std::string DataFile(const ResponsePlot& plot) {
    std::ostringstream out;
    out.precision(10);
    // Columns: the frequency, then the magnitude and phase of each curve, so curve k has its
    // magnitude in column 2+2k and its phase in 3+2k. Every curve needs a value for each
    // frequency.
    for (std::size_t i = 0; i < plot.frequencies.size(); ++i) {
        out << plot.frequencies[i];
        for (const PlotCurve& curve : plot.curves) {
            const double db = curve.magnitudeDb[i];
            out << ' ';
            // Non-finite values are written as NaN, which gnuplot leaves undrawn, so the line
            // breaks there.
            if (std::isfinite(db)) {
                out << db;
            } else {
                out << "NaN";
            }
            out << ' ';
            if (std::isfinite(curve.phaseDegrees[i])) {
                out << curve.phaseDegrees[i];
            } else {
                out << "NaN";
            }
        }
        out << '\n';
    }
    return out.str();
}

std::string PlotBody(const ResponsePlot& plot, const std::string& data) {
    double top = -1e300, bottom = 1e300;
    for (const PlotCurve& curve : plot.curves) {
        for (double db : curve.magnitudeDb) {
            if (!std::isfinite(db)) continue;
            top = std::max(top, db);
            bottom = std::min(bottom, db);
        }
    }
    // When no dB value is finite, the extremes stay crossed and both fall to 0, which gives a
    // range of -10 to 10.
    if (top < bottom) top = bottom = 0.0;
    // The range gets 3 dB of headroom, rounded out to tens. A top of -0.5 gives 10 and a bottom of
    // -47 gives -50; a bottom of -200 gives -210, which is raised to the -120 floor.
    const double high = 10.0 * std::ceil((top + 3.0) / 10.0);
    const double low = std::max(kPlotFloorDb, 10.0 * std::floor((bottom - 3.0) / 10.0));

    std::ostringstream s;
    std::string title = plot.title;
    if (!plot.subtitle.empty()) title += "\n" + plot.subtitle;
    // The top panel spans 0.88 to 0.42 of the screen with its x tick labels hidden. frequencies
    // must not be empty, because its first and last values give the x range.
    s << "set multiplot title " << GnuplotString(title) << "\n"
      << "set logscale x 10\n"
      << "set xrange [" << plot.frequencies.front() << ":" << plot.frequencies.back() << "]\n"
      << "set grid xtics mxtics ytics lc rgb '#d0d0d0'\n"
      << "set lmargin at screen 0.09\nset rmargin at screen 0.76\n"
      << "set key outside right top box opaque\n"
      << "set tmargin at screen 0.88\nset bmargin at screen 0.42\n"
      << "set format x ''\nunset xlabel\n"
      << "set ylabel 'Magnitude (dB)'\n"
      << "set yrange [" << low << ":" << high << "]\n"
      << "plot ";
    for (std::size_t k = 0; k < plot.curves.size(); ++k) {
        if (k > 0) s << ", ";
        // Curve k takes line type k+1 in both panels, so its magnitude and phase share a colour.
        // The legend titles come from the top panel only.
        s << GnuplotString(data) << " using 1:" << 2 + 2 * k << " with lines lw 2 lt " << k + 1
          << " title " << GnuplotString(plot.curves[k].label);
    }
    // The lower panel shares the x range, shows the frequency labels, autoscales its phase range
    // and drops the key.
    s << "\nset tmargin at screen 0.38\nset bmargin at screen 0.08\n"
      << "set format x '%g'\nset xlabel 'Frequency (Hz)'\n"
      << "set ylabel 'Phase (degrees)'\nset yrange [*:*]\nset ytics auto\nunset key\n"
      << "plot ";
    for (std::size_t k = 0; k < plot.curves.size(); ++k) {
        if (k > 0) s << ", ";
        s << GnuplotString(data) << " using 1:" << 3 + 2 * k << " with lines lw 2 lt " << k + 1
          << " notitle";
    }
    s << "\nunset multiplot\n";
    return s.str();
}

}  // namespace

std::optional<std::string> FindGnuplot() {
    std::string found = platform::FindProgram("gnuplot");
    if (found.empty()) return std::nullopt;
    return found;
}

void WritePlots(const std::string& gnuplot, const ResponsePlot& plot, const std::string& pngPath,
                const std::string& svgPath) {
    ScratchFolder scratch;
    const std::string data = scratch.File("response.dat");
    const std::string script = scratch.File("response.gp");
    const std::string errors = scratch.File("gnuplot.err");
    // Each ofstream is a temporary, closed at the end of its statement, so both files are complete
    // before gnuplot runs.
    std::ofstream(data) << DataFile(plot);
    const std::string body = PlotBody(plot, data);
    // The same body is drawn for each terminal, and a bare set output closes the PNG before the
    // SVG starts. noenhanced keeps labels literal.
    std::ofstream(script)
        << "set encoding utf8\n"
        << "set terminal pngcairo size 960,720 noenhanced font 'Sans,11'\n"
        << "set output " << GnuplotString(pngPath) << "\n"
        << body << "set output\n"
        << "set terminal svg size 960,720 noenhanced font 'Sans,11' background rgb 'white'\n"
        << "set output " << GnuplotString(svgPath) << "\n"
        << body << "set output\n";

    const std::optional<int> status = platform::RunQuietly(gnuplot, {script}, errors);
    if (!status) throw CommandError(kExitFailed, "cannot run " + gnuplot);
    // The errors file is read before the status check, but its text joins the message only when
    // gnuplot exits non-zero.
    std::ifstream complaint(errors);
    std::string message((std::istreambuf_iterator<char>(complaint)),
                        std::istreambuf_iterator<char>());
    if (*status != 0) {
        throw CommandError(kExitFailed,
                           "gnuplot failed" + (message.empty() ? "" : ":\n" + host::Trim(message)));
    }
}

}  // namespace tools
