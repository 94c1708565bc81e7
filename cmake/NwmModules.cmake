# Module libraries: each source of a module is compiled once per build flavour, into a static library
# that the module's deliverable and its tests link. Nothing else compiles a module's sources.
#
# nwm_add_module_library(name [SINGLE] [CLIENT_ONLY]
#                        SOURCES ... [SERVER_SOURCES ...] [CLIENT_SOURCES ...] [RESOURCES ...]
#                        [LIBS ...] [CLIENT_LIBS ...] [MODULES ...])
#   Without SINGLE it makes two flavours: name_server (compiled with NWM_SERVER_BUILD, which travels to
#   whoever links it) from SOURCES and SERVER_SOURCES, and, in client builds, name_client from SOURCES and
#   CLIENT_SOURCES, which also links CLIENT_LIBS. SINGLE makes one library, `name`, from SOURCES, for
#   code that has no flavours. CLIENT_ONLY makes only name_client, for modules that exist in client builds
#   alone. LIBS are host libraries (linked publicly); MODULES are other module
#   libraries by name, linked in the same flavour. The objects are compiled as a deliverable compiles
#   them: position independent, hidden visibility, no unique symbols.
#
# nwm_link_modules(target server|client|single name...)
#   Links the named module libraries whole, so that objects nothing refers to by name (Qt resources,
#   load-time registrations) are kept. Deliverables, pre-processors and tests take module libraries
#   through their MODULES argument, which calls this.
function(nwm_link_modules target flavour)
  foreach(module IN LISTS ARGN)
    if(flavour STREQUAL "single")
      set(lib ${module})
    else()
      set(lib ${module}_${flavour})
    endif()
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
  endforeach()
endfunction()

function(_nwm_module_library_flavour lib flavour)
  cmake_parse_arguments(ARG "" "" "SOURCES;RESOURCES;LIBS;MODULES" ${ARGN})
  add_library(${lib} STATIC ${ARG_SOURCES} ${ARG_RESOURCES})
  set_target_properties(${lib} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    AUTORCC ON)
  target_compile_options(${lib} PRIVATE -fno-gnu-unique)
  target_include_directories(${lib} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${lib} PUBLIC ${ARG_LIBS})
  if(flavour STREQUAL "server")
    target_compile_definitions(${lib} PUBLIC NWM_SERVER_BUILD)
  endif()
  foreach(module IN LISTS ARG_MODULES)
    if(flavour STREQUAL "single")
      set(dep ${module})
    else()
      set(dep ${module}_${flavour})
    endif()
    target_link_libraries(${lib} PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,${dep}>")
  endforeach()
endfunction()

function(nwm_add_module_library name)
  cmake_parse_arguments(ARG "SINGLE;CLIENT_ONLY" ""
                        "SOURCES;SERVER_SOURCES;CLIENT_SOURCES;RESOURCES;LIBS;CLIENT_LIBS;MODULES" ${ARGN})
  if(ARG_SINGLE)
    _nwm_module_library_flavour(${name} single SOURCES ${ARG_SOURCES} RESOURCES ${ARG_RESOURCES}
                                LIBS ${ARG_LIBS} MODULES ${ARG_MODULES})
    return()
  endif()
  if(ARG_CLIENT_ONLY)
    if(NWM_BUILD_CLIENT)
      _nwm_module_library_flavour(${name}_client client SOURCES ${ARG_SOURCES} ${ARG_CLIENT_SOURCES}
                                  RESOURCES ${ARG_RESOURCES} LIBS ${ARG_LIBS} ${ARG_CLIENT_LIBS}
                                  MODULES ${ARG_MODULES})
    endif()
    return()
  endif()
  _nwm_module_library_flavour(${name}_server server SOURCES ${ARG_SOURCES} ${ARG_SERVER_SOURCES}
                              RESOURCES ${ARG_RESOURCES} LIBS ${ARG_LIBS} MODULES ${ARG_MODULES})
  if(NWM_BUILD_CLIENT)
    _nwm_module_library_flavour(${name}_client client SOURCES ${ARG_SOURCES} ${ARG_CLIENT_SOURCES}
                                RESOURCES ${ARG_RESOURCES} LIBS ${ARG_LIBS} ${ARG_CLIENT_LIBS}
                                MODULES ${ARG_MODULES})
  endif()
endfunction()
