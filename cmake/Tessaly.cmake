# Helpers shared by every room of the tree.

add_custom_target(fuzzers)

# tessaly_add_test(NAME SOURCES ... LIBS ... [LABELS ...] [ENV ...] [TIMEOUT s])
# One GoogleTest executable registered as one CTest test.
function(tessaly_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  if(TESSALY_FUZZ)
    return()
  endif()
  find_package(GTest REQUIRED)
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(T_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${T_ENV}")
  endif()
  tessaly_test_apart(${name})
endfunction()

# tessaly_test_apart(TEST)
# Keeps a CTest test apart from the tests that run beside it, other copies of the suite included,
# and out of the engineer's own folders:
# - it runs in a folder of its own, with its own temporary folder, home folder, XDG folders and
#   state folder (the client library's log), so that no file of a fixed name is shared and a run
#   leaves the real home as it found it; a test's own ENV may name other folders of the build;
# - the listeners of the library and the program bind port 0 unless the test's ENV names a port;
#   tests read the port they got (PushbackListenPort, qz::pushback_listener_port,
#   qz::alarm_listener_port). Tests on the fixed device port take their addresses from
#   tests/fixtures/loopback_block.h.
# Tests registered with add_test directly call it after setting their ENVIRONMENT; the test
# suite_tests_apart checks every registered test.
function(tessaly_test_apart test)
  set(run ${CMAKE_CURRENT_BINARY_DIR}/${test}.run)
  file(MAKE_DIRECTORY ${run}/tmp ${run}/home ${run}/config ${run}/data ${run}/cache ${run}/state)
  get_test_property(${test} ENVIRONMENT env)
  if(NOT env)
    set(env "")
  endif()
  # The test's own settings come later and win.
  set(env QUORVEX_ALARM_PORT=0 QUORVEX_PUSHBACK_PORT=0 TESSALY_PUSHBACK_PORT=0 HOME=${run}/home
      XDG_CONFIG_HOME=${run}/config XDG_DATA_HOME=${run}/data XDG_CACHE_HOME=${run}/cache
      QUORVEX_LOG_DIR=${run}/state ${env})
  set_tests_properties(${test} PROPERTIES WORKING_DIRECTORY ${run} ENVIRONMENT "${env}"
    ENVIRONMENT_MODIFICATION "TMPDIR=set:${run}/tmp;TEST_TMPDIR=set:${run}/tmp;XDG_STATE_HOME=set:${run}/state")
endfunction()

# tessaly_add_fuzzer(NAME SOURCES ... LIBS ... [CORPUS dir] [MAX_LEN bytes])
# Built only in the clang fuzz build; registered as a CTest test with label "fuzz"
# that runs for FUZZ_SECONDS (default 60) on a copy of the seed corpus. MAX_LEN lets inputs grow
# past libFuzzer's default, which stays near the size of the largest seed.
function(tessaly_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS;MAX_LEN" "SOURCES;LIBS" ${ARGN})
  if(NOT TESSALY_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS} Threads::Threads)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  add_dependencies(fuzzers ${name})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  set(seed "")
  if(F_CORPUS)
    set(seed ${F_CORPUS})
  endif()
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:${name}> -DWORK=${work} -DSEED=${seed} -DMAX_LEN=${F_MAX_LEN}
            -P ${PROJECT_SOURCE_DIR}/cmake/RunFuzzer.cmake)
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 900)
  tessaly_test_apart(${name})
endfunction()

# tessaly_add_bench(NAME SOURCES ... LIBS ...)
function(tessaly_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(TESSALY_FUZZ OR NOT TESSALY_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/bench)
endfunction()
