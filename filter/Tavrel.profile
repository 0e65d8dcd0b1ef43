{
  "module": "corvick Tavrel",
  "version": {
    "name": "Tavrel", "maker": "corvick", "version": "1.1.1",
    "description": "cascaded resonant filter",
    "rights": "(c) corvick. All rights reserved."
  }
}
