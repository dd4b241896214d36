# Helpers shared by every folder's CMakeLists.txt.

# ironcog_module(NAME SOURCES... [DEPS targets...])
# An engine or game library; headers are included as "engine/core/scene.h".
function(ironcog_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
  target_compile_definitions(${name} PRIVATE IRONCOG_ASSET_DIR="${IRONCOG_ASSET_DIR}")
endfunction()

# ironcog_test(NAME SOURCES... DEPS targets... [DISPLAY])
# A GoogleTest program; DISPLAY runs it under a virtual X server when none is present.
# STANDALONE: the test does not run the game's program, so building it builds only its DEPS.
function(ironcog_test name)
  cmake_parse_arguments(T "DISPLAY;STANDALONE" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    IRONCOG_ASSET_DIR="${IRONCOG_ASSET_DIR}"
    IRONCOG_TEST_DIR="${CMAKE_SOURCE_DIR}/tests")
  if(NOT T_STANDALONE)
    target_compile_definitions(${name} PRIVATE IRONCOG_BINARY="$<TARGET_FILE:ironcog>")
    add_dependencies(${name} ironcog)
  endif()
  if(T_DISPLAY)
    add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display.sh $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE LABELS display ENVIRONMENT IRONCOG_LOOPBACK_ONLY=1)
  else()
    # Every test runs under the loopback-only switch, however ctest is started.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ENVIRONMENT IRONCOG_LOOPBACK_ONLY=1)
  endif()
endfunction()

# ironcog_bench(NAME SOURCES... DEPS targets...)
function(ironcog_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${B_DEPS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE IRONCOG_ASSET_DIR="${IRONCOG_ASSET_DIR}")
  set_property(GLOBAL APPEND PROPERTY IRONCOG_BENCHES ${name})
endfunction()

# Adds every sub-folder of the current folder that has a CMakeLists.txt, so that a new
# module needs no edit of its parent.
function(ironcog_add_subfolders)
  file(GLOB entries RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT entries)
  foreach(entry ${entries})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${entry} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${entry}/CMakeLists.txt)
      add_subdirectory(${entry})
    endif()
  endforeach()
endfunction()

# ironcog_fuzz(NAME SOURCES... DEPS targets...)
# A libFuzzer program (IRONCOG_FUZZ builds only); its seeds live in fuzz/corpus/NAME
# without the "fuzz_" prefix. The target `fuzzers` builds them all.
function(ironcog_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${F_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
  endif()
  add_dependencies(fuzzers ${name})
endfunction()
