# ostrel_engine: the engine class (connection, search, transfer) on top of the protocol
# and the session parameters. QtCore only: the links are plain POSIX sockets.
add_library(ostrel_engine STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ostrel_engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ostrel_engine.h
  ${CMAKE_CURRENT_LIST_DIR}/connection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/control_link_wnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/search.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/target_file.cpp
)
target_include_directories(ostrel_engine PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(ostrel_engine PUBLIC ostrel_protocol ostrel_params zelvo_common
                                           Qt6::Core)
zelvo_warnings(ostrel_engine)

if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/tests/session/CMakeLists.txt)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests/session ${CMAKE_CURRENT_BINARY_DIR}/tests/session)
endif()
