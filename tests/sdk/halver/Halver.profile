{
  "module": "sdk-test Halver",
  "version": {
    "name": "Halver", "maker": "sdk-test", "version": "0.1",
    "description": "half the input",
    "rights": "(c) sdk-test. All rights reserved."
  }
}
