{
  "module": "Sarnic 1.1+",
  "version": {
    "name": "Sarnic",
    "maker": "Example Audio Works",
    "version": "1.1",
    "description": "threshold gate",
    "rights": "Copyright (c) Example Audio Works. All rights reserved."
  },
  "class": "GatePlugin",
  "display": "transfer",
  "controls": [
    {"pin": "Threshold", "unit": "V", "range": [-10, 10]}
  ]
}
