#include "lv2/ModuleProfile.h"

#include "host/Text.h"

namespace lv2 {
namespace {

// A filter of four designs is found under filters, not under one of them.
// The control form offers Hz/Octave only, so that the centre is always hertz
// and the bandwidth octaves; modular hosts keep both modes in the CV form.
// The bandwidth stops at 1.5 octaves: the low-pass and high-pass read a narrow
// bandwidth as a resonance, and the stages multiply it (at 0.1 octave and 8
// stages, +185 dB), while at 1.5 octaves and above 100 Hz no design rises
// more than 9 dB with 8 stages (2 dB with 2). The coefficients reach every
// stable section (|b1| < 2, |b2| < 1) with room for gain.
const ModuleProfile kTavrel = {
    "corvick Tavrel",
    "FilterPlugin",
    {
        {"Center Freq", Unit::Hertz, true, 20.0, 20000.0},
        {"Bandwidth", Unit::Octaves, false, 1.5, 20.0},
        {"a0", Unit::None, false, -10.0, 10.0},
        {"a1", Unit::None, false, -10.0, 10.0},
        {"a2", Unit::None, false, -10.0, 10.0},
        {"b1", Unit::None, false, -10.0, 10.0},
        {"b2", Unit::None, false, -10.0, 10.0},
    },
    {{"Input Mode", "Hz/Octave"}},
    {
        {"gentle-low-pass",
         "Gentle low-pass",
         {{"Filter Type", 0}, {"Center Freq", 4000.0}, {"Bandwidth", 2.0}, {"Filter Stages", 2}}},
        {"rumble-cut",
         "Rumble cut (steep high-pass)",
         {{"Filter Type", 1}, {"Center Freq", 80.0}, {"Bandwidth", 2.5}, {"Filter Stages", 8}}},
        {"narrow-band-pass",
         "Narrow band-pass at 1 kHz",
         {{"Filter Type", 2}, {"Center Freq", 1000.0}, {"Bandwidth", 1.5}, {"Filter Stages", 8}}},
        {"telephone",
         "Telephone band",
         {{"Filter Type", 2}, {"Center Freq", 1500.0}, {"Bandwidth", 3.0}, {"Filter Stages", 4}}},
        {"whistle-notch",
         "Whistle notch at 3 kHz",
         {{"Filter Type", 3}, {"Center Freq", 3000.0}, {"Bandwidth", 1.5}, {"Filter Stages", 2}}},
    },
};

// The threshold reaches as far as a signal does, either way.
const ModuleProfile kSarnic = {
    "Sarnic 1.1+", "GatePlugin", {{"Threshold", Unit::Volts, false, -10.0, 10.0}}, {}, {},
};

}  // namespace

const ModuleProfile* ProfileOf(const std::string& id) {
    const std::string trimmed = host::Trim(id);
    for (const ModuleProfile* profile : {&kTavrel, &kSarnic}) {
        if (trimmed == profile->id) return profile;
    }
    return nullptr;
}

}  // namespace lv2
