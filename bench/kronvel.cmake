# Kronvel.Client accuracy and latency on loopback against kronvel-timeserver.
add_executable(kronvel_bench_sync kronvel_sync_bench.cpp)
target_link_libraries(kronvel_bench_sync PRIVATE kronvel_lib kronvel_testing)
zelvo_warnings(kronvel_bench_sync)
add_dependencies(kronvel_bench_sync kronvel-timeserver Vantel)
