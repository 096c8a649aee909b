# Benchmarks of the backup client's windows: whole jobs in the window (pings, growth,
# arrow keys, idle wake-ups), start-up to the shown main window against a
# bare Qt dialog program, and one full calendar repaint.
add_executable(bench_ostrel_ui_probe_bare ${CMAKE_CURRENT_LIST_DIR}/ostrel_ui_probe_bare.cpp)
target_link_libraries(bench_ostrel_ui_probe_bare PRIVATE Qt6::Widgets)
zelvo_warnings(bench_ostrel_ui_probe_bare)

add_executable(bench_ostrel_ui_probe_ostrel ${CMAKE_CURRENT_LIST_DIR}/ostrel_ui_probe_ostrel.cpp)
target_link_libraries(bench_ostrel_ui_probe_ostrel PRIVATE ostrel_ui)
zelvo_warnings(bench_ostrel_ui_probe_ostrel)

add_executable(bench_ostrel_ui_startup ${CMAKE_CURRENT_LIST_DIR}/ostrel_ui_startup.cpp)
target_link_libraries(bench_ostrel_ui_startup PRIVATE ostrel_ui dvrsim_testing)
add_dependencies(bench_ostrel_ui_startup bench_ostrel_ui_probe_bare bench_ostrel_ui_probe_ostrel zelvo-servers dvrsim)
zelvo_warnings(bench_ostrel_ui_startup)

add_executable(bench_ostrel_ui_job ${CMAKE_CURRENT_LIST_DIR}/ostrel_ui_job.cpp)
target_link_libraries(bench_ostrel_ui_job PRIVATE ostrel_ui dvrsim_testing)
add_dependencies(bench_ostrel_ui_job zelvo-servers dvrsim)
zelvo_warnings(bench_ostrel_ui_job)
