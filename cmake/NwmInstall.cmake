# nwm-programs: what a user runs, without the tests and benchmarks: the host programs, the modules, the
# pre-processors and the import definitions beside the programs. `cmake --install` puts the same into a
# prefix with the build's layout:
#   bin/                  nwmhost, nwmclient, qvxml/ (the import definitions the "Import" menu names)
#   lib/                  the host libraries and the pre-processors (*.qip)
#   plugins/              the modules nwmhost and nwmclient load by default
#   share/nwm/examples/   the example organisation, insurer files and report templates (init --examples)
#   share/doc/nwm/        README and docs
set(nwm_program_targets nwmhost nwmclient)
set(nwm_module_targets PertrixServer Pertrix CalvaneServer Calvane Forexa Pecuma)
set(nwm_preprocessor_targets Xferra csv)

add_custom_target(nwm-programs)
foreach(target IN LISTS nwm_program_targets nwm_module_targets nwm_preprocessor_targets)
  if(TARGET ${target})
    add_dependencies(nwm-programs ${target})
  endif()
endforeach()
add_dependencies(nwm-programs nwm_qvxml_definitions)

foreach(target IN LISTS nwm_program_targets)
  if(TARGET ${target})
    install(TARGETS ${target} RUNTIME DESTINATION bin)
  endif()
endforeach()
foreach(target IN LISTS nwm_module_targets)
  if(TARGET ${target})
    install(TARGETS ${target} LIBRARY DESTINATION plugins)
  endif()
endforeach()
get_property(nwm_host_libraries GLOBAL PROPERTY NWM_HOST_LIBRARIES)
install(TARGETS ${nwm_host_libraries} ${nwm_preprocessor_targets} LIBRARY DESTINATION lib)
install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/qvxml/ DESTINATION bin/qvxml)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION share/nwm/examples USE_SOURCE_PERMISSIONS
        PATTERN contracts EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/nwm)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION share/doc/nwm/docs)

# Packages of the installation: cpack -G TGZ, or -G DEB (installing to /opt/nwm, with the Debian packages
# the libraries need found by dpkg-shlibdeps).
set(CPACK_PACKAGE_NAME nwm)
set(CPACK_PACKAGE_VENDOR "NWM")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "NWM back-office host and modules")
set(CPACK_PACKAGE_CONTACT "NWM developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /opt/nwm)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What Qt loads at run time (database drivers, the offscreen platform, its own translations) and the
# reports' font.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-psql, qt6-qpa-plugins, qt6-translations-l10n, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)
