# nwm_add_gtest(target SOURCES ... LIBS ... [MODULES ...] LABELS unit|db|plugin|ui ... [TIMEOUT seconds])
# MODULES are module libraries (cmake/NwmModules.cmake): a test links the server flavour, or the single
# library of a module without flavours, and never compiles a module's sources itself.
# Every test case becomes its own CTest test with the given labels and a timeout.
# A test that opens a database must carry the label "db" (besides its own); it then runs on SQLite
# and, when NWM_TEST_PG_URL names a server, on PostgreSQL.
function(nwm_add_gtest target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;MODULES" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  foreach(module IN LISTS ARG_MODULES)
    if(TARGET ${module}_server)
      nwm_link_modules(${target} server ${module})
    else()
      nwm_link_modules(${target} single ${module})
    endif()
  endforeach()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  # CMake 3.25 splits list values given through PROPERTIES when tests are discovered before running:
  # labels and environment are set on the discovered tests by a script ctest reads after them.
  set(props_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake")
  file(WRITE ${props_file}
    "if(DEFINED ${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES\n"
    "    LABELS \"${ARG_LABELS}\"\n"
    "    ENVIRONMENT \"QT_QPA_PLATFORM=offscreen;NWM_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data;NWM_BUILD_DIR=${CMAKE_BINARY_DIR}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props_file})
endfunction()
