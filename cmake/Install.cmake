# Where `cmake --install` puts things, laid out as a Debian system expects them: the door in
# the games folder (/usr/games under the prefix /usr, /usr/local/games under /usr/local), the
# sysop's programs in the commands folder (/usr/bin), where root's PATH and sudo find them, the
# sample configuration under share/klune, the manual pages in sections 6 and 1, and the
# sysop's manual with the licence and the changelogs under share/doc/klune. DESTDIR and
# --prefix work as usual; `cmake --install --strip` (and the Debian package) strips the
# programs.
include(GNUInstallDirs)
set(KLUNE_INSTALL_GAMESDIR games CACHE STRING "Folder for the door, under the prefix")
set(KLUNE_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/klune)

install(TARGETS klune RUNTIME DESTINATION ${KLUNE_INSTALL_GAMESDIR})
install(TARGETS scorlink scorlink-nightly klune-console klune-sysop
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The compilers' version notes (.comment) are of no use in an installed program; Debian's
# own packaging removes them too.
if(CMAKE_OBJCOPY)
  install(CODE "
    foreach(program ${KLUNE_INSTALL_GAMESDIR}/klune ${CMAKE_INSTALL_BINDIR}/scorlink
                    ${CMAKE_INSTALL_BINDIR}/scorlink-nightly ${CMAKE_INSTALL_BINDIR}/klune-console
                    ${CMAKE_INSTALL_BINDIR}/klune-sysop)
      execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()")
endif()

install(FILES samples/KLUNE.CFG samples/KLUNE.INS samples/league.conf
        DESTINATION ${KLUNE_INSTALL_DATADIR})
# A sample drop file of every kind, for trying the door by hand (docs/dropfiles.md).
install(DIRECTORY samples/dropfiles DESTINATION ${KLUNE_INSTALL_DATADIR})

# The league's nightly event as a systemd service and timer, one instance per door folder.
# Shipped, never enabled: the sysop enables the instance of each door folder.
# The service names the programs' folder, which is known only when installing (the package's
# prefix is /usr whatever the build's): the file is made at install time.
install(CODE "
  set(KLUNE_BIN_PATH \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  set(KLUNE_DOC_PATH \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/systemd/klune-league@.service.in
                 ${CMAKE_BINARY_DIR}/systemd/klune-league@.service @ONLY)")
install(FILES ${CMAKE_BINARY_DIR}/systemd/klune-league@.service
              cmake/systemd/klune-league@.timer
        DESTINATION lib/systemd/system)

foreach(output ${KLUNE_MAN_OUTPUTS})
  string(REGEX MATCH "[0-9]\\.gz$" section ${output})
  string(SUBSTRING ${section} 0 1 section)
  install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

# The package's maintainer, named in the package, its copyright file and its changelog. By
# default whoever builds the package, as Debian's own tools take it (DEBFULLNAME and DEBEMAIL,
# else EMAIL); failing that the project's address.
set(maintainer "The KLUNE developers <klune-developers@example.org>")
if(DEFINED ENV{DEBEMAIL} AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
  set(name "$ENV{DEBFULLNAME}")
  if(name STREQUAL "")
    set(name "The KLUNE developers")
  endif()
  set(maintainer "${name} <$ENV{DEBEMAIL}>")
elseif(DEFINED ENV{EMAIL} AND "$ENV{EMAIL}" MATCHES "^[^<>]+<[^<>]+@[^<>]+>$")
  set(maintainer "$ENV{EMAIL}")
endif()
set(KLUNE_MAINTAINER "${maintainer}" CACHE STRING "The package's maintainer: Name <address>")
# Debian revision of the package: upstream version 1.5.0, package 1.5.0-1.
set(KLUNE_DEBIAN_REVISION 1 CACHE STRING "The Debian revision of the package's version")
set(KLUNE_PACKAGE_VERSION ${PROJECT_VERSION}-${KLUNE_DEBIAN_REVISION})

# The licence in Debian's machine-readable form, and the two changelogs (the package's and the
# program's), compressed as Debian wants them.
set(debian_dir ${CMAKE_BINARY_DIR}/debian)
configure_file(cmake/debian/copyright.in ${debian_dir}/copyright @ONLY)
configure_file(cmake/debian/changelog.Debian.in ${debian_dir}/changelog.Debian @ONLY)
configure_file(CHANGELOG.md ${debian_dir}/changelog COPYONLY)
add_custom_command(
  OUTPUT ${debian_dir}/changelog.Debian.gz ${debian_dir}/changelog.gz
  COMMAND ${GZIP_PROGRAM} -9nfk ${debian_dir}/changelog.Debian ${debian_dir}/changelog
  DEPENDS ${debian_dir}/changelog.Debian ${debian_dir}/changelog
  COMMENT "Changelogs"
  VERBATIM)
add_custom_target(changelogs ALL DEPENDS ${debian_dir}/changelog.Debian.gz ${debian_dir}/changelog.gz)
install(FILES ${debian_dir}/copyright ${debian_dir}/changelog.Debian.gz ${debian_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# What lintian is told to pass over, each with its reason on the line above.
install(FILES cmake/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME klune)

# The sysop's manual. Pages that are not in this tree yet are skipped.
set(KLUNE_DOC_PAGES
  README.md
  docs/install.md
  docs/klune.md
  docs/dropfiles.md
  docs/scorlink.md
  docs/scoreboards.md
  docs/bbs-synchronet.md
  docs/bbs-enigma.md
  docs/bbs-mystic.md
  docs/bbs-wwiv.md
  docs/bbs-talisman.md
  docs/bbs-magicka.md
  docs/bbs-other.md
  docs/nodes-and-permissions.md
  docs/sysop-tool.md
  docs/connection.md
  docs/league.md
  docs/errors.md
  docs/title-screen.png
  docs/play-screen.png
  docs/top-players.png
  docs/hall-of-fame.png
  docs/web-standings.png
  docs/web-standings-phone.png)
foreach(page ${KLUNE_DOC_PAGES})
  if(page STREQUAL "README.md")
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  else()
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs OPTIONAL)
  endif()
endforeach()

# A Debian package of the same files: `cpack -G DEB` in the build folder (scripts/package.sh
# does the whole thing). The dependencies come from dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME klune)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KLUNE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KLUNE_DEBIAN_REVISION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "dice-game door for bulletin board systems, with a league")
set(CPACK_PACKAGE_DESCRIPTION
  "KLUNE is a dice game that a bulletin board system (BBS) starts for each
caller who picks it. The package holds the door, the sysop's console client,
the sysop's tool for the player file and the jackpot, and SCORLINK with its
nightly event, which merge the monthly scores of several BBSes into one
inter-BBS league.")
# comm, as binkd and the BBS programs: the package holds the door (in /usr/games) and the
# sysop's programs (in /usr/bin), so it is not section games, which allows no /usr/bin.
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A cross build (cmake/*.toolchain.cmake) is packaged for the target's architecture, with
# dependencies worked out from Debian's cross packages (cmake/debian/cross-depends.cmake).
if(CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KLUNE_DEBIAN_ARCH})
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_KLUNE_CROSS_TRIPLET ${CMAKE_LIBRARY_ARCHITECTURE})
  set(CPACK_KLUNE_PROGRAMS "")
  foreach(program klune scorlink scorlink-nightly klune-console klune-sysop)
    list(APPEND CPACK_KLUNE_PROGRAMS ${KLUNE_BIN_DIR}/${program})
  endforeach()
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/debian/cross-depends.cmake)
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR OFF)
include(CPack)
