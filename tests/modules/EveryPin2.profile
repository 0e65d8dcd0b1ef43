{
  "module": "testbench EveryPin2",
  "version": {
    "name": "EveryPin2", "maker": "testbench", "version": "1.0.0",
    "description": "every datatype on the generation-2 frame",
    "rights": "(c) testbench. Test module."
  }
}
