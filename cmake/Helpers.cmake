# One library per source folder: every .cc in the folder except tests and main.cc.
function(klune_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  list(FILTER srcs EXCLUDE REGEX "(_test|main)\\.cc$")
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# One test program per source folder from its *_test.cc files, run by ctest.
# The tests learn where the built programs are through KLUNE_BIN_DIR.
function(klune_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  if(NOT KLUNE_TESTS)
    return()
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cc)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    KLUNE_BIN_DIR="${KLUNE_BIN_DIR}"
    KLUNE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # GoogleTest's header, parsed once per test program instead of once per test file. Left out
  # under a compiler cache, which cannot cache a compilation that uses a precompiled header
  # without settings of its own and spares the repeated parsing anyway.
  if(KLUNE_TEST_PCH AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h>)
  endif()
  # Test files compiled a few at a time as one translation unit: GoogleTest's and the standard
  # library's headers are parsed, and their templates instantiated and compiled, once per batch
  # instead of once per file, which is most of a cold build's time. A batch is eight files in
  # name order, so a new file moves the others: two files whose file-local helpers have the same
  # name then fail to compile together, and one of them gives its helper a name of its own.
  if(KLUNE_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON
                                             UNITY_BUILD_BATCH_SIZE ${KLUNE_UNITY_BATCH})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
