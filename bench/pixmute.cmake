# Pixmute: blur and load-and-show times against OpenCV's own work on the same data.
add_executable(bench_pixmute_blur ${CMAKE_CURRENT_LIST_DIR}/pixmute_blur.cpp)
target_link_libraries(bench_pixmute_blur PRIVATE pixmute_ui)
zelvo_warnings(bench_pixmute_blur)
