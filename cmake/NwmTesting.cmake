# nwm_add_gtest(target SOURCES ... LIBS ... LABELS unit|db|plugin|ui ... [TIMEOUT seconds])
# Every test case becomes its own CTest test with the given labels and a timeout.
# A test that opens a database must carry the label "db" (besides its own); it then runs on SQLite
# and, when NWM_TEST_PG_URL names a server, on PostgreSQL.
function(nwm_add_gtest target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen;NWM_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data;NWM_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()
