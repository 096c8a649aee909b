# Kronvel.Client accuracy and latency on loopback against kronvel-timeserver.
add_executable(bench_kronvel_sync kronvel_sync.cpp)
target_link_libraries(bench_kronvel_sync PRIVATE kronvel_core kronvel_testing)
zelvo_warnings(bench_kronvel_sync)
add_dependencies(bench_kronvel_sync kronvel-timeserver Vantel)
