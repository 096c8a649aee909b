# Pixmute: blur and load-and-show times against OpenCV's own work on the same data.
add_executable(pixmute_bench ${CMAKE_CURRENT_LIST_DIR}/pixmute_bench.cpp)
target_link_libraries(pixmute_bench PRIVATE pixmute_lib)
zelvo_warnings(pixmute_bench)
