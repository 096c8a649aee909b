# Benchmarks of the backup client's windows: start-up to the shown main window against a
# bare Qt dialog program, and one full calendar repaint.
add_executable(ui_bare_dialog_probe ${CMAKE_CURRENT_LIST_DIR}/ui_probe_bare.cpp)
target_link_libraries(ui_bare_dialog_probe PRIVATE Qt6::Widgets)
zelvo_warnings(ui_bare_dialog_probe)

add_executable(ui_ostrel_probe ${CMAKE_CURRENT_LIST_DIR}/ui_probe_ostrel.cpp)
target_link_libraries(ui_ostrel_probe PRIVATE ostrel_ui)
zelvo_warnings(ui_ostrel_probe)

add_executable(ui_bench ${CMAKE_CURRENT_LIST_DIR}/ui_bench.cpp)
target_link_libraries(ui_bench PRIVATE ostrel_ui dvrsim_testing)
add_dependencies(ui_bench ui_bare_dialog_probe ui_ostrel_probe zelvo-servers dvrsim)
zelvo_warnings(ui_bench)
