{
  "module": "testbench Scaler",
  "version": {
    "name": "Scaler", "product": "TwoModules", "maker": "testbench", "version": "1.0.0",
    "description": "two modules in one library",
    "rights": "(c) testbench. Test module."
  }
}
