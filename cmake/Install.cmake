# Where `cmake --install` puts things, laid out as a Debian system expects them: the programs
# in the games folder (/usr/games under the prefix /usr, /usr/local/games under /usr/local),
# the sample configuration under share/klune, the manual pages in section 6 and the
# sysop's manual under share/doc/klune. DESTDIR and --prefix work as usual; `cmake --install
# --strip` (and the Debian package) strips the programs.
include(GNUInstallDirs)
set(KLUNE_INSTALL_GAMESDIR games CACHE STRING "Folder for the programs, under the prefix")
set(KLUNE_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/klune)

install(TARGETS klune scorlink klune-console klune-sysop
        RUNTIME DESTINATION ${KLUNE_INSTALL_GAMESDIR})
# The league's nightly event between binkd and SCORLINK.
install(TARGETS scorlink-nightly RUNTIME DESTINATION ${KLUNE_INSTALL_GAMESDIR})

install(FILES samples/KLUNE.CFG samples/KLUNE.INS DESTINATION ${KLUNE_INSTALL_DATADIR})

if(KLUNE_MAN_OUTPUTS)
  install(FILES ${KLUNE_MAN_OUTPUTS} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endif()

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
  docs/hall-of-fame.png)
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
set(CPACK_PACKAGE_CONTACT "KLUNE maintainers <klune@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "KLUNE dice-game BBS door, its sysop tools and SCORLINK")
set(CPACK_PACKAGE_DESCRIPTION
  "KLUNE is a dice-game door for bulletin board systems. The package holds the door, the
sysop's console client, the sysop's player-file tool and SCORLINK, which merges the monthly
scores of several BBSes into one inter-BBS competition.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR OFF)
include(CPack)
