# Small helpers shared by every folder's CMakeLists.txt.

# Warnings for our own targets only (Qt's moc output included).
function(zelvo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  if(ZELVO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# zelvo_test(NAME [GUI] [SCALE2 FILTER] SOURCES... LIBS ...): a GoogleTest binary
# registered with ctest. Its main() builds a QCoreApplication, or a QApplication with GUI.
# Tests run offscreen; zelvo::test::SandboxedTest gives each its own home, runtime, state
# and data folders. SCALE2 registers the tests matching FILTER once more at
# QT_SCALE_FACTOR=2 (names ending in "@scale2").
function(zelvo_test name)
  cmake_parse_arguments(ARG "GUI" "SCALE2" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_GUI)
    if(NOT ZELVO_GUI)
      message(FATAL_ERROR "${name} needs widgets: declare it only when ZELVO_GUI is ON")
    endif()
    set(main zelvo_gtest_main_gui)
  else()
    set(main zelvo_gtest_main_core)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${main} zelvo_testsupport GTest::gtest GTest::gmock)
  zelvo_warnings(${name})
  # NO_PRETTY_VALUES: a case is named by its index or its name generator, never by the
  # printed bytes of its parameter, which hold addresses and change with every build.
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZELVO_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
               TIMEOUT 300)
  if(ARG_SCALE2)
    gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      NO_PRETTY_VALUES
      TEST_FILTER "${ARG_SCALE2}"
      TEST_SUFFIX "@scale2"
      PROPERTIES ENVIRONMENT
                 "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=2;ZELVO_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
                 TIMEOUT 300)
  endif()
endfunction()

# zelvo_fuzzer(NAME SOURCES... LIBS ...): a libFuzzer target (clang only).
function(zelvo_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  add_dependencies(fuzzers ${name})
endfunction()
