{
  "module": "example Vca",
  "version": {
    "name": "Vca", "maker": "example", "version": "1.0.0",
    "description": "voltage-controlled amplifier",
    "rights": "(c) example. All rights reserved."
  },
  "class": "AmplifierPlugin",
  "signals": ["Input"],
  "controls": [
    {"pin": "Gain", "unit": "V", "range": [0, 10]}
  ],
  "presets": [
    {"symbol": "unity", "label": "Unity", "values": {"Gain": 10, "Response": 0, "Invert": 0}},
    {"symbol": "half-inverted", "label": "Half, inverted",
     "values": {"Gain": 5, "Response": 0, "Invert": 1}},
    {"symbol": "quiet-squared", "label": "Quiet, squared",
     "values": {"Gain": 3, "Response": 1, "Invert": 0}}
  ]
}
