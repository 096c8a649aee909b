# The distribution's hardening for every target, as Debian 12's dpkg-buildflags gives it
# with DEB_BUILD_MAINT_OPTIONS=hardening=+all: stack protector, format checks,
# _FORTIFY_SOURCE=2, PIE, full RELRO and immediate binding. These programs parse what a
# DVR, a time server and image files send, so every build that can have them does.
# scripts/check-package checks each installed ELF for them.
option(ZELVO_HARDENING "Build with the distribution's hardening flags" ON)
if(NOT ZELVO_HARDENING)
  return()
endif()

include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
if(NOT CMAKE_CXX_LINK_PIE_SUPPORTED)
  message(FATAL_ERROR "the compiler cannot link position-independent executables")
endif()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
add_link_options(LINKER:-z,relro LINKER:-z,now)

# _FORTIFY_SOURCE works only with the optimizer on, and a sanitizer build checks the same
# calls itself (its interceptors do not see the fortified ones); a packager's own
# definition in the flags wins.
string(CONCAT zelvo_all_flags "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS} ${CMAKE_CPP_FLAGS}")
if(NOT zelvo_all_flags MATCHES "-fsanitize=" AND NOT zelvo_all_flags MATCHES "_FORTIFY_SOURCE")
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endif()
