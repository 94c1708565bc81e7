# nwm_add_deliverable(name SOURCES ... LIBS ... [SERVER] [RESOURCES ...] [MODULES ...])
# A deliverable is a shared library the host opens at run time. It is built with hidden visibility and
# exports its entry functions alone through modules/exports.map: hidden visibility by itself still
# exports weak and unique symbols of inline code (Qt's among them), and unique symbols would keep the
# library mapped after it is closed. Server builds compile the same sources with NWM_SERVER_BUILD and
# without QtWidgets. MODULES are module libraries (cmake/NwmModules.cmake), linked in the deliverable's
# flavour.
function(nwm_add_deliverable name)
  cmake_parse_arguments(ARG "SERVER" "EXPORTS" "SOURCES;LIBS;RESOURCES;MODULES" ${ARGN})
  if(NOT ARG_EXPORTS)
    set(ARG_EXPORTS ${CMAKE_SOURCE_DIR}/modules/exports.map)
  endif()
  add_library(${name} MODULE ${ARG_SOURCES} ${ARG_RESOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/plugins
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    AUTORCC ON
    LINK_DEPENDS ${ARG_EXPORTS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fno-gnu-unique)
  target_link_options(${name} PRIVATE -Wl,--version-script=${ARG_EXPORTS} -Wl,--no-undefined -Wl,--exclude-libs,ALL)
  if(ARG_SERVER)
    target_compile_definitions(${name} PRIVATE NWM_SERVER_BUILD)
    nwm_link_modules(${name} server ${ARG_MODULES})
  else()
    nwm_link_modules(${name} client ${ARG_MODULES})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()
