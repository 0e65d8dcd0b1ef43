{"module": "testbench EveryPin2"}
