# ostrel_protocol: the DVR wire format, the links (socket, reader thread, notification
# thread) and the report file. QtCore only.
add_library(ostrel_protocol STATIC
  ${CMAKE_CURRENT_LIST_DIR}/dvr_protocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dvr_link.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/socket_notifier.cpp
)
target_include_directories(ostrel_protocol PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(ostrel_protocol PUBLIC zelvo_common Qt6::Core Threads::Threads)
zelvo_warnings(ostrel_protocol)

zelvo_test(ostrel_transport_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/transport/dvr_protocol_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/transport/dvr_link_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/transport/link_test_support.cpp
  LIBS ostrel_protocol)

# The simulator's own behaviour, over raw loopback sockets.
if(TARGET dvrsim_testing OR EXISTS ${CMAKE_SOURCE_DIR}/suite/dvrsim/CMakeLists.txt)
  zelvo_test(ostrel_transport_dvrsim_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/transport/dvrsim_test.cpp
    LIBS ostrel_protocol dvrsim_testing)
endif()
