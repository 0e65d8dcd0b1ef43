{
  "module": "sdk-test Doubler",
  "version": {
    "name": "Doubler", "maker": "sdk-test", "version": "0.2.1",
    "description": "twice the input",
    "rights": "(c) sdk-test. All rights reserved."
  }
}
