# The manual pages are written in scdoc (docs/man/NAME.SECTION.scd) and turned into man pages,
# compressed as Debian keeps them (gzip -9n: smallest, no name or time stamp inside), when the
# scdoc tool is on this machine; without it the build goes on without them. The door is a game
# (section 6); the sysop's programs are commands (section 1). cmake/ManPage.cmake puts the
# version in each page's footer and keeps words whole (no hyphenation).
find_program(SCDOC_PROGRAM scdoc)
find_program(GZIP_PROGRAM gzip REQUIRED)
set(KLUNE_MAN_PAGES klune.6 scorlink.1 scorlink-nightly.1 klune-console.1 klune-sysop.1)
set(KLUNE_MAN_OUTPUTS "")
if(SCDOC_PROGRAM)
  foreach(page ${KLUNE_MAN_PAGES})
    set(source ${PROJECT_SOURCE_DIR}/docs/man/${page}.scd)
    set(output ${CMAKE_BINARY_DIR}/man/${page}.gz)
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -DSCDOC=${SCDOC_PROGRAM} -DSOURCE=${source}
              -DOUTPUT=${CMAKE_BINARY_DIR}/man/${page} "-DVERSION_TEXT=KLUNE ${PROJECT_VERSION}"
              -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
      COMMAND ${GZIP_PROGRAM} -9nf ${CMAKE_BINARY_DIR}/man/${page}
      DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
      COMMENT "Manual page ${page}"
      VERBATIM)
    list(APPEND KLUNE_MAN_OUTPUTS ${output})
  endforeach()
  add_custom_target(manpages ALL DEPENDS ${KLUNE_MAN_OUTPUTS})
else()
  message(STATUS "scdoc not found: the manual pages are not built")
endif()
