# Session parameters, language texts and the models of the trees and the calendar.
add_library(ostrel_params STATIC
  ${CMAKE_CURRENT_LIST_DIR}/session_params.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lang_texts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tree_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channel_tree_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/server_tree_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/calendar_model.cpp
)
target_include_directories(ostrel_params PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(ostrel_params PUBLIC zelvo_common Stolvar Qt6::Core)
zelvo_warnings(ostrel_params)

zelvo_test(ostrel_params_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/params/session_params_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/params/lang_texts_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/params/tree_models_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/params/calendar_model_test.cpp
  LIBS ostrel_params)
