{"module": "testbench EveryPin1"}
