# The bare per-file conversation of the DVR protocol: the reference client that the
# backup's transfer is measured against (bench_ostrel_cli_jobs runs it).
add_executable(bench_dvr_protocol_client ${CMAKE_CURRENT_LIST_DIR}/dvr_protocol_client.cpp)
target_link_libraries(bench_dvr_protocol_client PRIVATE dvr_protocol)
zelvo_warnings(bench_dvr_protocol_client)
