# The backup engine as users feel it: whole transfer jobs (pace, growth, unpaced against
# libKesh), memory of ostrel-backup, and the
# client's cost per search request (plain programs that print figures).
# It compares with libKesh, which needs widgets (its set-up view).
if(ZELVO_GUI)
  add_executable(bench_ostrel_engine_transfer ${CMAKE_CURRENT_LIST_DIR}/ostrel_engine_transfer.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/ostrel_engine_env.h)
  target_link_libraries(bench_ostrel_engine_transfer PRIVATE ostrel_engine Kesh dvrsim_testing
                                                             zelvo_testsupport Qt6::Core)
  add_dependencies(bench_ostrel_engine_transfer ostrel-backup dvrsim zelvo-servers)
  zelvo_warnings(bench_ostrel_engine_transfer)
endif()

add_executable(bench_ostrel_engine_search ${CMAKE_CURRENT_LIST_DIR}/ostrel_engine_search.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/ostrel_engine_env.h)
target_link_libraries(bench_ostrel_engine_search PRIVATE ostrel_engine dvrsim_testing zelvo_testsupport)
add_dependencies(bench_ostrel_engine_search dvrsim zelvo-servers)
zelvo_warnings(bench_ostrel_engine_search)
