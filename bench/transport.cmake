# The link's idle cost and its frame throughput (plain programs that print figures).
add_executable(bench_transport_idle ${CMAKE_CURRENT_LIST_DIR}/transport_idle.cpp)
target_link_libraries(bench_transport_idle PRIVATE ostrel_protocol)
zelvo_warnings(bench_transport_idle)

add_executable(bench_transport_throughput ${CMAKE_CURRENT_LIST_DIR}/transport_throughput.cpp)
target_link_libraries(bench_transport_throughput PRIVATE ostrel_protocol)
zelvo_warnings(bench_transport_throughput)

add_executable(bench_transport_dvrsim ${CMAKE_CURRENT_LIST_DIR}/transport_dvrsim.cpp)
target_link_libraries(bench_transport_dvrsim PRIVATE ostrel_protocol)
if(TARGET dvrsim OR EXISTS ${CMAKE_SOURCE_DIR}/suite/dvrsim/CMakeLists.txt)
  add_dependencies(bench_transport_dvrsim dvrsim)
endif()
zelvo_warnings(bench_transport_dvrsim)
