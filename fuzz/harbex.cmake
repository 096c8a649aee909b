# Harbex's parsers of outside input: its command line and the mounts table.
zelvo_fuzzer(fuzz_harbex_command_line
  SOURCES harbex_command_line_fuzz.cpp ${CMAKE_SOURCE_DIR}/harbex/harbex_params.cpp
  LIBS zelvo_common)
target_include_directories(fuzz_harbex_command_line PRIVATE ${CMAKE_SOURCE_DIR}/harbex)

zelvo_fuzzer(fuzz_harbex_mounts
  SOURCES harbex_mounts_fuzz.cpp ${CMAKE_SOURCE_DIR}/harbex/drive_list.cpp)
target_include_directories(fuzz_harbex_mounts PRIVATE ${CMAKE_SOURCE_DIR}/harbex)

zelvo_fuzzer(fuzz_harbex_kesh_frames
  SOURCES harbex_kesh_frames_fuzz.cpp ${CMAKE_SOURCE_DIR}/suite/kesh/dvr_connection.cpp
  LIBS ostrel_protocol)
target_include_directories(fuzz_harbex_kesh_frames PRIVATE ${CMAKE_SOURCE_DIR}/suite/kesh)
