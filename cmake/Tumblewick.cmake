# tw_library(NAME SOURCES... DEPS deps...): one library for one folder of our own code.
function(tw_library name)
  cmake_parse_arguments(TW "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT TW_SOURCES)
    # A folder whose sources have not been written yet: headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${TW_DEPS})
    return()
  endif()
  add_library(${name} ${TW_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  target_compile_definitions(${name} PUBLIC TW_ASSETS_DIR="${TW_ASSETS_DIR}")
  target_link_libraries(${name} PUBLIC ${TW_DEPS} PRIVATE ${TW_PRIVATE_DEPS})
endfunction()

# tw_optimize_for_speed(TARGET): -O3 for a library whose code runs in every physics step (the
# engine's scene objects, the physics layer, the rope solver), in every build but Debug. The
# optimizer keeps IEEE arithmetic as written (no contraction into fused multiply-adds on the
# x86-64 baseline, no reassociation), so a level plays out to the same bits as at -O2. The
# instrumented builds (sanitizers, fuzzers) keep their own optimization level.
function(tw_optimize_for_speed name)
  if(TW_SANITIZE OR TW_FUZZ)
    return()
  endif()
  target_compile_options(${name} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O3>)
endfunction()

# tw_test(NAME SOURCES... DEPS deps...): one GoogleTest executable registered with ctest.
function(tw_test name)
  cmake_parse_arguments(TW "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${TW_SOURCES})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${TW_DEPS} GTest::gtest_main GTest::gmock tw_testsupport)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  include(GoogleTest)
  set(props ENVIRONMENT "TW_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
  if(TW_LABELS)
    list(APPEND props LABELS "${TW_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# tw_bench(NAME SOURCES... DEPS deps...): one Google Benchmark program (built by ./test.sh, not run).
function(tw_bench name)
  cmake_parse_arguments(TW "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${TW_SOURCES})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${TW_DEPS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
