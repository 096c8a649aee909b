# The DVR wire format and the link's framing on arbitrary bytes.
zelvo_fuzzer(fuzz_transport_frames SOURCES fuzz_transport_frames.cpp LIBS ostrel_protocol)
zelvo_fuzzer(fuzz_transport_readloop SOURCES fuzz_transport_readloop.cpp LIBS ostrel_protocol)
