# Adds each listed sub-folder that holds a CMakeLists.txt; the tree grows one folder at a time.
function(nwm_add_existing_subdirs)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# A host library: shared, so that every plug-in and program sees one set of host registries.
# nwm_add_host_library(name SOURCES ... LIBS ...)
function(nwm_add_host_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  set_property(GLOBAL APPEND PROPERTY NWM_HOST_LIBRARIES ${name})
endfunction()
