{"module": "testbench Offset"}
