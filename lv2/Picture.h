// What the control form of a module shows in a workstation's mixer strip
// where its profile asks for a picture (host::Display), through the
// inline-display extension (InlineDisplay.h). Measured with the host's own
// code through private instances of the module, made at render and held at
// the controls in force, and drawn small: a dark ground, a faint grid, no
// text (it could not be read 100 pixels wide), the curve bright.
//
//   Response: the magnitude from 20 Hz (column 0) to 20 kHz (the last
//   column; below half the sample rate), one frequency per column on a log
//   axis; 48 dB from top to bottom, the top row the first multiple of 12 dB
//   at least 3 dB above the curve's peak (and at least +12 dB), so the peak
//   always shows. Grid: every 12 dB, 0 dB brighter; 100 Hz, 1 kHz, 10 kHz.
//   Transfer: the output's settled level against a steady input level,
//   -10 V (column 0, bottom row) to +10 V (the last column, top row), one
//   level per column: a gate's step shows where it opens. Grid: every 5 V,
//   0 V brighter, and the unity line.
//
// Each column's measured point is drawn in kCurve; kTrace joins it to its
// neighbours' (a jump of the curve is a line, not a gap).
#pragma once

#include <cstdint>
#include <vector>

#include "host/Driver.h"
#include "host/Profile.h"
#include "host/Response.h"
#include "lv2/Canvas.h"
#include "lv2/ControlsInForce.h"
#include "lv2/InlineDisplay.h"
#include "lv2/PortLayout.h"

namespace lv2 {

inline constexpr Colour kBackground = 0xff12161a;
inline constexpr Colour kGrid = 0xff2c333b;
inline constexpr Colour kAxis = 0xff505c68;  // 0 dB, 0 V
inline constexpr Colour kFill = 0xff183444;  // under the response
inline constexpr Colour kTrace = 0xff3a8cb0;
inline constexpr Colour kCurve = 0xff9ae6ff;

struct PictureSize {
    std::int32_t width = 0, height = 0;
};
// The host's offer fitted: its width, and 0.6 of it high at most, as the
// workstations' own pictures are. None (0 x 0) below 16 x 8.
PictureSize FitPicture(std::uint32_t maxWidth, std::uint32_t maxHeight);

struct ResponseAxes {
    static constexpr double kSpanDb = 48.0;
    static constexpr double kGridDb = 12.0;
    std::int32_t width = 0, height = 0;
    double low = 20.0, high = 20000.0;  // Hz at the first and the last column
    double topDb = kGridDb;             // at row 0

    static ResponseAxes For(PictureSize size, double sampleRate, double peakDb);
    double Frequency(std::int32_t column) const;
    // Unrounded, unclipped: row 0 at topDb, height - 1 at topDb - kSpanDb.
    double Row(double db) const;
};

struct TransferAxes {
    std::int32_t width = 0, height = 0;
    double low = -10.0, high = 10.0;  // volts at column 0 and the bottom row, at the last and the top

    double Level(std::int32_t column) const;
    double Row(double volts) const;  // unrounded, unclipped
};

class Picture {
public:
    // `ports`: the control form's, whose values ControlsInForce holds.
    Picture(const host::Entries& entries, std::int32_t module, host::Display display,
            std::vector<Port> ports, double sampleRate);

    // The picture at the controls in force, fitted into the offer; measured
    // and drawn again only when they changed or the size did. Null when the
    // offer is too small. [GUI thread]
    const InlineDisplaySurface* Render(const ControlsInForce& controls, std::uint32_t maxWidth,
                                       std::uint32_t maxHeight);

private:
    std::vector<host::HeldInput> Settings(const std::vector<float>& values) const;
    host::MeasuredModule Measured(const std::vector<host::HeldInput>& settings) const;
    void DrawResponse(const std::vector<host::HeldInput>& settings);
    void DrawTransfer(const std::vector<host::HeldInput>& settings);
    // Each column's point at `rows` (rounded and clipped here), joined.
    void DrawCurve(const std::vector<double>& rows, bool fill);

    host::Entries m_entries;
    std::int32_t m_module;
    host::Display m_display;
    std::vector<Port> m_ports;
    double m_sampleRate;
    std::int32_t m_input = -1, m_output = -1;  // pins: the first signal input and audio output
    Canvas m_canvas;
    InlineDisplaySurface m_surface = {};
    bool m_drawn = false;
    std::uint32_t m_changes = 0;  // ControlsInForce::changes() when drawn
};

}  // namespace lv2
