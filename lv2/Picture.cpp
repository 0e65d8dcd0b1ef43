/*
 * Draws a module's inline-display picture by measuring a private instance of it at the controls in
 * force. Render fits a canvas to the host's bounds and turns the control values into held pin
 * settings. It then measures across frequency (a response in dB, filled below) or across input
 * level (a transfer curve in volts) and plots the result over a grid. The surface handed back
 * points into the canvas and is reused unchanged while the change count and size stay the same. A
 * failed measurement leaves only the background.
 */
#include "lv2/Picture.h"

#include <algorithm>
#include <cmath>

#include "host/PinModel.h"
#include "host/Transfer.h"

namespace lv2 {
namespace {

// How long a measurement may run: the picture is drawn on the host's GUI
// thread, which a filter too narrow to die away must not hold for long.
constexpr double kMaxSeconds = 5.0;
// How long each level of the transfer curve is held: long enough for a
// module's own smoothing to settle.
constexpr double kHoldSeconds = 0.01;

// `row == row` is false only for NaN; other values, infinities included, are clamped to the
// canvas, so with a height of 8 a row of -3.2 gives 0 and 10.6 gives 7.
std::int32_t RoundedRow(double row, std::int32_t height) {
    if (!(row == row)) return height - 1;  // NaN: no level at all
    return static_cast<std::int32_t>(std::lround(std::clamp(row, 0.0, height - 1.0)));
}

}  // namespace

PictureSize FitPicture(std::uint32_t maxWidth, std::uint32_t maxHeight) {
    constexpr std::uint32_t kLargest = 4096;
    // Width is capped at 4096 and height at 0.6 of the width as well: 200 x 100 gives 200 x 100,
    // and 200 x 200 gives 200 x 120.
    const auto width = static_cast<std::int32_t>(std::min(maxWidth, kLargest));
    const auto height = static_cast<std::int32_t>(
        std::min<std::uint32_t>(std::min(maxHeight, kLargest),
                                static_cast<std::uint32_t>(std::lround(width * 0.6))));
    // Too small to show anything: the default size, whose zero width Render tests.
    if (width < 16 || height < 8) return {};
    return {width, height};
}

ResponseAxes ResponseAxes::For(PictureSize size, double sampleRate, double peakDb) {
    ResponseAxes axes;
    axes.width = size.width;
    axes.height = size.height;
    // Keeps the top frequency below Nyquist: 20000 Hz at 44.1 kHz, but 15680 Hz at 32 kHz.
    axes.high = std::min(20000.0, 0.49 * sampleRate);
    // The top is the peak plus 3 dB of headroom, rounded up to the next grid line; a non-finite
    // peak (no points measured) gives 0, and the top is never below one grid step.
    const double top = std::isfinite(peakDb) ? std::ceil((peakDb + 3.0) / kGridDb) * kGridDb : 0.0;
    axes.topDb = std::max(top, kGridDb);
    return axes;
}

double ResponseAxes::Frequency(std::int32_t column) const {
    // Logarithmic spacing: column 0 is `low`, the last column is `high`, and the middle column is
    // their geometric mean; a width of at least 16 keeps the division defined.
    return low * std::pow(high / low, static_cast<double>(column) / (width - 1));
}

// Row 0 is topDb and the last row is kSpanDb below it; levels lower than that fall past the bottom
// and are clamped by RoundedRow.
double ResponseAxes::Row(double db) const { return (topDb - db) / kSpanDb * (height - 1); }

double TransferAxes::Level(std::int32_t column) const {
    return low + (high - low) * static_cast<double>(column) / (width - 1);
}

double TransferAxes::Row(double volts) const {
    // Inverted, so that `high` volts sit on row 0 and `low` on the bottom row.
    return (high - volts) / (high - low) * (height - 1);
}

Picture::Picture(const host::Entries& entries, std::int32_t module, host::Display display,
                 std::vector<Port> ports, double sampleRate)
    : m_entries(entries),
      m_module(module),
      m_display(display),
      m_ports(std::move(ports)),
      m_sampleRate(sampleRate) {
    // The first audio input and output are the ones measured; while either stays negative, Render
    // draws nothing.
    for (const Port& port : m_ports) {
        if (port.kind == PortKind::AudioIn && m_input < 0) m_input = port.pin;
        if (port.kind == PortKind::AudioOut && m_output < 0) m_output = port.pin;
    }
}

// The controls as the wrapper sends them to its module; the other signal
// inputs silent.
std::vector<host::HeldInput> Picture::Settings(const std::vector<float>& values) const {
    std::vector<host::HeldInput> settings;
    for (const Port& port : m_ports) {
        // The bypass switch and the stereo form's second channel are no pins.
        if (port.kind == PortKind::Enabled || port.mirrors >= 0) continue;
        // The values are looked up by the port's pin number.
        const float value = values[static_cast<std::size_t>(port.pin)];
        switch (port.kind) {
            case PortKind::Volts:
                settings.push_back({port.pin, host::VoltsToSample(ControlValue(port, value)), 0});
                break;
            case PortKind::Choice:
            case PortKind::Toggle:
            case PortKind::Integer:
                settings.push_back({port.pin, 0.0f, ControlWord(port, value)});
                break;
            case PortKind::Fixed:
                // A fixed list pin is held at its default choice, as the control form holds it.
                settings.push_back({port.pin, 0.0f, static_cast<std::int32_t>(port.defaultValue)});
                break;
            case PortKind::AudioIn:
                // Every audio input other than the measured one is held silent.
                if (port.pin != m_input) settings.push_back({port.pin, 0.0f, 0});
                break;
            case PortKind::AudioOut:
            case PortKind::Cv:
            case PortKind::None:
            case PortKind::Enabled:
                break;
        }
    }
    return settings;
}

const InlineDisplaySurface* Picture::Render(const ControlsInForce& controls,
                                            std::uint32_t maxWidth, std::uint32_t maxHeight) {
    const PictureSize size = FitPicture(maxWidth, maxHeight);
    if (size.width == 0 || m_input < 0 || m_output < 0) return nullptr;
    // Read before the values: a change meanwhile draws again next time.
    const std::uint32_t changes = controls.changes();
    if (m_drawn && changes == m_changes && size.width == m_canvas.width() &&
        size.height == m_canvas.height()) {
        return &m_surface;
    }
    // Cleared before measuring, so a throw below leaves a blank picture rather than a stale one.
    m_canvas.Reset(size.width, size.height, kBackground);
    const std::vector<host::HeldInput> settings = Settings(controls.Values());
    try {
        if (m_display == host::Display::Transfer) {
            DrawTransfer(settings);
        } else {
            DrawResponse(settings);
        }
    } catch (const std::exception&) {
        // A module that cannot be measured here shows the empty ground.
    }
    m_surface = {m_canvas.data(), m_canvas.width(), m_canvas.height(), m_canvas.stride()};
    // Stores the count read before the values, so a change made while they were read is drawn on
    // the next render.
    m_changes = changes;
    m_drawn = true;
    return &m_surface;
}

// The private instance a picture measures, at `settings`.
host::MeasuredModule Picture::Measured(const std::vector<host::HeldInput>& settings) const {
    host::MeasuredModule measured;
    measured.module = "the module";
    measured.moduleIndex = m_module;
    measured.sampleRate = m_sampleRate;
    measured.settings = settings;
    measured.input = m_input;
    measured.output = m_output;
    return measured;
}

void Picture::DrawResponse(const std::vector<host::HeldInput>& settings) {
    // The frequencies depend only on width and sample rate, so the axes are made once to choose
    // them and again below with the measured peak to set the vertical scale.
    ResponseAxes axes = ResponseAxes::For({m_canvas.width(), m_canvas.height()}, m_sampleRate, 0.0);
    host::ResponseRequest request;
    static_cast<host::MeasuredModule&>(request) = Measured(settings);
    request.maxSeconds = kMaxSeconds;
    for (std::int32_t x = 0; x < axes.width; ++x) request.frequencies.push_back(axes.Frequency(x));
    std::vector<double> db;
    // Starts at -HUGE_VAL so an empty measurement yields a non-finite peak, which
    // ResponseAxes::For turns into a top of 0.
    double peak = -HUGE_VAL;
    for (const std::complex<double>& h : host::MeasureResponse(m_entries, request)) {
        db.push_back(host::MagnitudeDb(h));
        peak = std::max(peak, db.back());
    }
    axes = ResponseAxes::For({axes.width, axes.height}, m_sampleRate, peak);
    // Grid rows every kGridDb over the span from the top down; the 0 dB row takes the axis colour.
    for (double level = axes.topDb; level >= axes.topDb - ResponseAxes::kSpanDb; level -= ResponseAxes::kGridDb) {
        m_canvas.Row(RoundedRow(axes.Row(level), axes.height), level == 0.0 ? kAxis : kGrid);
    }
    // Uprights at 100 Hz, 1 kHz and 10 kHz, placed by their logarithmic position, each only if it
    // lies below the top frequency.
    for (double decade : {100.0, 1000.0, 10000.0}) {
        if (decade >= axes.high) continue;
        const double column = std::log(decade / axes.low) / std::log(axes.high / axes.low) *
                              (axes.width - 1);
        m_canvas.Upright(static_cast<std::int32_t>(std::lround(column)), kGrid);
    }
    std::vector<double> rows;
    for (double level : db) rows.push_back(axes.Row(level));
    DrawCurve(rows, true);
}

void Picture::DrawTransfer(const std::vector<host::HeldInput>& settings) {
    TransferAxes axes;
    axes.width = m_canvas.width();
    axes.height = m_canvas.height();
    host::TransferRequest request;
    static_cast<host::MeasuredModule&>(request) = Measured(settings);
    request.holdSeconds = kHoldSeconds;
    for (std::int32_t x = 0; x < axes.width; ++x) request.levels.push_back(axes.Level(x));
    const std::vector<double> out = host::MeasureTransfer(m_entries, request);
    // Grid every 5 V both ways, the 0 V row and column in the axis colour.
    for (double volts = axes.low; volts <= axes.high; volts += 5.0) {
        const Colour colour = volts == 0.0 ? kAxis : kGrid;
        m_canvas.Row(RoundedRow(axes.Row(volts), axes.height), colour);
        const double column = (volts - axes.low) / (axes.high - axes.low) * (axes.width - 1);
        m_canvas.Upright(static_cast<std::int32_t>(std::lround(column)), colour);
    }
    // The diagonal where output equals input, as a reference for the curve.
    for (std::int32_t x = 0; x < axes.width; ++x) {
        m_canvas.Set(x, RoundedRow(axes.Row(axes.Level(x)), axes.height), kGrid);
    }
    std::vector<double> rows;
    for (double volts : out) rows.push_back(axes.Row(volts));
    DrawCurve(rows, false);
}

// Below the curve, only background pixels are filled, so grid lines stay visible through the fill.
void Picture::DrawCurve(const std::vector<double>& rows, bool fill) {
    const std::int32_t height = m_canvas.height();
    std::vector<std::int32_t> at;
    for (double row : rows) at.push_back(RoundedRow(row, height));
    const auto columns = static_cast<std::int32_t>(at.size());
    for (std::int32_t x = 0; x < columns; ++x) {
        const std::int32_t y = at[static_cast<std::size_t>(x)];
        if (fill) {
            for (std::int32_t below = y + 1; below < height; ++below) {
                if (m_canvas.At(x, below) == kBackground) m_canvas.Set(x, below, kFill);
            }
        }
        // Halfway to each neighbour: the two halves meet in a line.
        if (x > 0) m_canvas.Column(x, (y + at[static_cast<std::size_t>(x - 1)]) / 2, y, kTrace);
        if (x + 1 < columns) {
            m_canvas.Column(x, y, (y + at[static_cast<std::size_t>(x + 1)]) / 2, kTrace);
        }
    }
    // The points go last, over the trace and the fill.
    for (std::int32_t x = 0; x < columns; ++x) m_canvas.Set(x, at[static_cast<std::size_t>(x)], kCurve);
}

}  // namespace lv2
