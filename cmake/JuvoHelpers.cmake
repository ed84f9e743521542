# juvo_add_test(NAME SOURCES ... LIBS ... [LABELS ...] [ENVIRONMENT ...] [FIXTURES ...] [LAUNCHER ...])
# One QtTest executable a test file, run headless with private XDG folders so that
# no test touches the user's settings, data or caches. LAUNCHER is a command that
# runs the test executable (given as its last argument), e.g. inside a private
# session bus.
function(juvo_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT;FIXTURES;LAUNCHER" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  add_test(NAME ${name} COMMAND ${T_LAUNCHER} $<TARGET_FILE:${name}>)
  set(home ${CMAKE_BINARY_DIR}/test-home/${name})
  set(env
    QT_QPA_PLATFORM=offscreen
    HOME=${home}
    XDG_CONFIG_HOME=${home}/config
    XDG_DATA_HOME=${home}/data
    XDG_CACHE_HOME=${home}/cache
    XDG_RUNTIME_DIR=${home}/runtime
    TZ=America/New_York
    LC_ALL=C.UTF-8
    JUVO_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/data
    ${T_ENVIRONMENT})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
  if(T_FIXTURES)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES}")
  endif()
  file(MAKE_DIRECTORY ${home}/runtime)
  file(CHMOD ${home}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()

# juvo_add_fuzzer(NAME SOURCES ... LIBS ... [CORPUS dir] [SECONDS n])
# A libFuzzer target, run by CTest for a bounded time over its seed corpus. The fixed
# seed makes the suite's short run repeatable; longer runs by hand explore further.
function(juvo_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS;SECONDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(NOT F_SECONDS)
    set(F_SECONDS 20)
  endif()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${name}
    COMMAND ${name} -seed=1 -max_total_time=${F_SECONDS} -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 ${work} ${F_CORPUS})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1"
    TIMEOUT 300 LABELS fuzz)
endfunction()
