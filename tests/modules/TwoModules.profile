{"module": "testbench Scaler"}
