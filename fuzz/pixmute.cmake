# Pixmute: its command line, and the image path (view picture, region mapping, blur,
# print geometry) on images of any sample type and size.
zelvo_fuzzer(fuzz_pixmute_command_line SOURCES pixmute_command_line_fuzz.cpp LIBS pixmute_lib)
zelvo_fuzzer(fuzz_pixmute_image SOURCES pixmute_image_fuzz.cpp LIBS pixmute_lib)
