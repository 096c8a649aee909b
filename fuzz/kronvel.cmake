# Kronvel.Client and libVantel: the clock message reader and the frame reader.
zelvo_fuzzer(fuzz_kronvel_clock_packet SOURCES fuzz_kronvel_clock_packet.cpp LIBS kronvel_clock)
zelvo_fuzzer(fuzz_vantel_frame_reader SOURCES fuzz_vantel_frame_reader.cpp LIBS vantel_framing)
