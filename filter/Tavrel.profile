{
  "module": "corvick Tavrel",
  "version": {
    "name": "Tavrel",
    "maker": "corvick",
    "version": "1.1.1",
    "description": "cascaded resonant filter",
    "rights": "(c) corvick. All rights reserved."
  },
  "class": "FilterPlugin",
  "display": "response",
  "controls": [
    {"pin": "Center Freq", "unit": "Hz", "scale": "log", "range": [20, 20000]},
    {"pin": "Bandwidth", "unit": "oct", "scale": "log", "range": [0.1, 20]},
    {"pin": "a0", "unit": "none", "range": [-10, 10]},
    {"pin": "a1", "unit": "none", "range": [-10, 10]},
    {"pin": "a2", "unit": "none", "range": [-10, 10]},
    {"pin": "b1", "unit": "none", "range": [-10, 10]},
    {"pin": "b2", "unit": "none", "range": [-10, 10]}
  ],
  "held": {"Input Mode": "Hz/Octave"},
  "presets": [
    {"symbol": "gentle-low-pass", "label": "Gentle low-pass",
     "values": {"Filter Type": 0, "Center Freq": 4000, "Bandwidth": 2, "Filter Stages": 2}},
    {"symbol": "resonant-low-pass", "label": "Resonant low-pass",
     "values": {"Filter Type": 0, "Center Freq": 800, "Bandwidth": 0.6, "Filter Stages": 2}},
    {"symbol": "rumble-cut", "label": "Rumble cut (steep high-pass)",
     "values": {"Filter Type": 1, "Center Freq": 80, "Bandwidth": 2.5, "Filter Stages": 8}},
    {"symbol": "narrow-band-pass", "label": "Narrow band-pass at 1 kHz",
     "values": {"Filter Type": 2, "Center Freq": 1000, "Bandwidth": 0.3, "Filter Stages": 4}},
    {"symbol": "telephone", "label": "Telephone band",
     "values": {"Filter Type": 2, "Center Freq": 1500, "Bandwidth": 3, "Filter Stages": 4}},
    {"symbol": "whistle-notch", "label": "Whistle notch at 3 kHz",
     "values": {"Filter Type": 3, "Center Freq": 3000, "Bandwidth": 0.3, "Filter Stages": 2}}
  ]
}
