# The backup engine's own parsers: ostrel-backup's command line and the frames that the
# engine acts on.
if(TARGET ostrel_cli)
  zelvo_fuzzer(fuzz_engine_cli SOURCES fuzz_engine_cli.cpp LIBS ostrel_cli)
endif()
if(TARGET ostrel_engine)
  zelvo_fuzzer(fuzz_engine_frames SOURCES fuzz_engine_frames.cpp LIBS ostrel_engine)
endif()
