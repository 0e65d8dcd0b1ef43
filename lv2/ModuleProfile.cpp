#include "lv2/ModuleProfile.h"

#include "host/Text.h"

namespace lv2 {
namespace {

// A filter of four designs is found under filters, not under one of them.
// The control form offers Hz/Octave only, so that the centre is always hertz
// and the bandwidth octaves; modular hosts keep both modes in the CV form.
// The bandwidth reaches down to 0.1 octave on a logarithmic slider, so that
// the resonant end gets as much of its travel as the wide end: the low-pass
// and high-pass read a narrow bandwidth as a resonance, which is this
// filter's sound, and the stages multiply it (at 1 kHz, 2 stages peak at
// +27 dB at 0.3 octave, 8 stages at +185 dB at 0.1 octave). Even the
// loudest corner (20 Hz, 0.1 octave, 8 stages, 192 kHz: a peak of +303 dB)
// leaves any signal of full scale 465 dB short of overflowing a float. The
// coefficients reach every stable section (|b1| < 2, |b2| < 1) with room
// for gain.
const ModuleProfile kTavrel = {
    "corvick Tavrel",
    "FilterPlugin",
    {
        {"Center Freq", Unit::Hertz, true, 20.0, 20000.0},
        {"Bandwidth", Unit::Octaves, true, 0.1, 20.0},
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
        // 24 dB an octave above a peak of +15 dB, as a synthesizer's filter.
        {"resonant-low-pass",
         "Resonant low-pass",
         {{"Filter Type", 0}, {"Center Freq", 800.0}, {"Bandwidth", 0.6}, {"Filter Stages", 2}}},
        {"rumble-cut",
         "Rumble cut (steep high-pass)",
         {{"Filter Type", 1}, {"Center Freq", 80.0}, {"Bandwidth", 2.5}, {"Filter Stages", 8}}},
        // Passes 956 to 1048 Hz within 3 dB.
        {"narrow-band-pass",
         "Narrow band-pass at 1 kHz",
         {{"Filter Type", 2}, {"Center Freq", 1000.0}, {"Bandwidth", 0.3}, {"Filter Stages", 4}}},
        {"telephone",
         "Telephone band",
         {{"Filter Type", 2}, {"Center Freq", 1500.0}, {"Bandwidth", 3.0}, {"Filter Stages", 4}}},
        // Down 20 dB or more from 2.9 to 3.1 kHz, 3 dB from 2.55 to 3.52 kHz.
        {"whistle-notch",
         "Whistle notch at 3 kHz",
         {{"Filter Type", 3}, {"Center Freq", 3000.0}, {"Bandwidth", 0.3}, {"Filter Stages", 2}}},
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
