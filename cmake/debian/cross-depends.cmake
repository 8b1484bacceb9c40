# The package's dependencies for a cross build, read by cpack (CPACK_PROJECT_CONFIG_FILE).
# dpkg-shlibdeps finds the target's libraries only in the cross packages (libc6-armhf-cross
# and the like, in /usr/<triplet>/lib), whose lists name libc6:armhf, libgcc-s1-armhf-cross or
# an unversioned libstdc++6:armhf. On the target the packages are libc6, libgcc-s1 and
# libstdc++6: the names lose the architecture, and a dependency without a version gets the
# version of the library the programs were linked with (that of its cross package).
if(NOT CPACK_KLUNE_CROSS_TRIPLET OR CPACK_DEBIAN_PACKAGE_DEPENDS)
  return()
endif()
set(work "${CPACK_TOPLEVEL_DIRECTORY}/cross-depends")
file(MAKE_DIRECTORY "${work}/debian")
file(WRITE "${work}/debian/control" "")
execute_process(
  COMMAND dpkg-shlibdeps --ignore-missing-info -O -l/usr/${CPACK_KLUNE_CROSS_TRIPLET}/lib
          ${CPACK_KLUNE_PROGRAMS}
  WORKING_DIRECTORY "${work}"
  OUTPUT_VARIABLE found
  ERROR_VARIABLE warnings
  RESULT_VARIABLE status
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0 OR NOT found MATCHES "^shlibs:Depends=(.+)$")
  message(FATAL_ERROR "dpkg-shlibdeps on the cross-built programs failed: ${warnings}")
endif()
string(REPLACE ", " ";" found "${CMAKE_MATCH_1}")
set(depends "")
foreach(entry IN LISTS found)
  if(NOT entry MATCHES "^([^ :(]+)(:[a-z0-9]+)?( \\(.+\\))?$")
    message(FATAL_ERROR "dpkg-shlibdeps named an unexpected dependency: ${entry}")
  endif()
  set(name "${CMAKE_MATCH_1}")
  set(version "${CMAKE_MATCH_3}")
  string(REGEX REPLACE "-${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}-cross$" "" name "${name}")
  if(version STREQUAL "")
    execute_process(
      COMMAND dpkg-query -W -f=\${Version} ${name}-${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}-cross
      OUTPUT_VARIABLE linked
      RESULT_VARIABLE status)
    string(REGEX REPLACE "cross[0-9]+$" "" linked "${linked}")
    if(NOT status EQUAL 0 OR linked STREQUAL "")
      message(FATAL_ERROR "no version of ${name} for ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}")
    endif()
    set(version " (>= ${linked})")
  endif()
  list(APPEND depends "${name}${version}")
endforeach()
list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
