// The filter's coefficient design computed with the standard library's
// single-precision sin, cos, sinh and log instead of lookup tables: the same
// argument clamps, the same bounds on the sinh argument and the same
// normalisation, so the two differ only in how the functions are evaluated.
//
//   w = 2π·f/fs,  α = sin w · sinh(ln 2 / 2 · BW · w / sin w)
//   low-pass  {(1 − cos w)/2, 1 − cos w, (1 − cos w)/2, −2 cos w, 1 − α} / (1 + α)
//   high-pass {(1 + cos w)/2, −1 − cos w, (1 + cos w)/2, −2 cos w, 1 − α} / (1 + α)
//   band-pass {α, 0, −α, −2 cos w, 1 − α} / (1 + α)
//   notch     {1, −2 cos w, 1, −2 cos w, 1 − α} / (1 + α)
#pragma once

#include <cstdint>

#include "bench/reference/Section.h"

namespace bench::reference {

struct DesignSetting {
    float nyquist;            // half the sample rate, Hz
    float freqScale;          // 2π / sample rate
    std::int32_t filterType;  // 0 low-pass, 1 high-pass, 2 band-pass, 3 notch
};

// Designs the section for `frequency` Hz and `bandwidth` octaves into
// `section`; any other filter type leaves it as it was.
void TrigDesign(const DesignSetting& setting, float frequency, float bandwidth, Section* section);

}  // namespace bench::reference
