# Export rate of libKesh.so against the DVR simulator, as a ratio against a raw loopback
# copy of the same number of bytes into a file, in the same run.
add_executable(bench_kesh_export kesh_export_rate.cpp)
target_link_libraries(bench_kesh_export PRIVATE Kesh dvrsim_testing Qt6::Core)
add_dependencies(bench_kesh_export dvrsim)
zelvo_warnings(bench_kesh_export)
