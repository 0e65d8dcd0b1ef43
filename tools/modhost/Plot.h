// Response plots through gnuplot: magnitude in dB above, phase in degrees
// below, over a logarithmic frequency axis, one line per curve with a legend,
// written as PNG (pngcairo) and SVG.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tools {

// Lowest magnitude shown: deeper stop bands and notches go off the bottom,
// and their phase (rounding noise down there) is left out.
inline constexpr double kPlotFloorDb = -120.0;

struct PlotCurve {
    std::string label;
    std::vector<double> magnitudeDb;   // -inf where the response is 0
    std::vector<double> phaseDegrees;  // continuous along the frequencies; NaN where left out
};

struct ResponsePlot {
    std::string title;     // first line
    std::string subtitle;  // the settings all curves share
    std::vector<double> frequencies;
    std::vector<PlotCurve> curves;
};

// The gnuplot on the PATH, if there is one.
std::optional<std::string> FindGnuplot();

// Runs `gnuplot` on the plot, writing both files; throws a CommandError
// (kExitFailed) with gnuplot's complaint when it fails.
void WritePlots(const std::string& gnuplot, const ResponsePlot& plot, const std::string& pngPath,
                const std::string& svgPath);

}  // namespace tools
