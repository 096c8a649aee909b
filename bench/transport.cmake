# The link's idle cost and its frame throughput (plain programs that print figures).
add_executable(bench_transport_idle ${CMAKE_CURRENT_LIST_DIR}/transport_idle.cpp)
target_link_libraries(bench_transport_idle PRIVATE ostrel_protocol)
zelvo_warnings(bench_transport_idle)

add_executable(bench_transport_throughput ${CMAKE_CURRENT_LIST_DIR}/transport_throughput.cpp)
target_link_libraries(bench_transport_throughput PRIVATE ostrel_protocol)
zelvo_warnings(bench_transport_throughput)
