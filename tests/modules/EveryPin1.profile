{
  "module": "testbench EveryPin1",
  "version": {
    "name": "EveryPin1", "maker": "testbench", "version": "1.0.0",
    "description": "every datatype on the generation-1 frame",
    "rights": "(c) testbench. Test module."
  }
}
