# Command lines of the backup client.
zelvo_fuzzer(fuzz_params_command_line SOURCES fuzz_params_command_line.cpp LIBS ostrel_params)
