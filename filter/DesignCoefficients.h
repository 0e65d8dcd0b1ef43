// Coefficient design: one second-order section (Section.h) for a centre
// frequency in hertz and a bandwidth in octaves, as low-pass, high-pass,
// band-pass (0 dB peak) or notch, from the interpolated tables (Tables.h)
// instead of library functions, normalised so the leading denominator
// coefficient is 1. With w0 = 2 pi f / fs, s = sin w0, c = cos w0 (both read
// from sineTable) and
//   alpha = s * sinh(ln 2 / 2 * BW * w0 / s)   (sinh read from sinhTable)
// the unnormalised coefficients are
//   type 0 low-pass   a = (1-c)/2, 1-c, (1-c)/2   b1 = -2c  b2 = 1 - alpha
//   type 1 high-pass  a = (1+c)/2, -1-c, (1+c)/2  b1 = -2c  b2 = 1 - alpha
//   type 2 band-pass  a = alpha, 0, -alpha        b1 = -2c  b2 = 1 - alpha
//   type 3 notch      a = 1, -2c, 1               b1 = -2c  b2 = 1 - alpha
// each then multiplied by n = 1 / (1 + alpha).
//
// Every named quantity is rounded to float when formed; the arithmetic inside
// one formula is carried in double, or in float where that provably rounds
// the same. Callers on the audio path run it inside the redesign bracket
// (FpuControl.h), where every rounding is toward zero.
#pragma once

#include <cstdint>

#include "filter/Section.h"

namespace filter {

enum FilterType : std::int32_t {
    kLowPass = 0,
    kHighPass = 1,
    kBandPass = 2,
    kNotch = 3,
    kCustom = 4,  // coefficients from pins, no design
};

// Designs `section` for `filterType`. The arguments are clamped here:
// a frequency not above 0 (NaN included) becomes 1e-6 Hz, one at or above
// `nyquist` becomes nyquist - 1; a bandwidth not above 0 becomes 1e-6
// octaves, one above 20 becomes 20; the sinh argument is held at
// sinhArgLimit. For a type outside 0 to 3 the section is left exactly as it
// was. At the very top of the band (cosine position past the sine table's
// last entry) the cosine is the last entry, sin(4.70) = -0.99992.
// Requires nyquist > 1 and freqScale = 2 pi / (2 nyquist), both finite.
// Allocates nothing, calls no library function. [any thread]
void DesignSection(std::int32_t filterType, float frequency, float bandwidth, float nyquist,
                   float freqScale, Section& section);

}  // namespace filter
