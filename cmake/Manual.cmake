# The manual pages are written in scdoc (docs/man/*.scd) and turned into man pages when the
# scdoc tool is on this machine; without it the build goes on without them.
find_program(SCDOC_PROGRAM scdoc)
set(KLUNE_MAN_PAGES klune.6 scorlink.6 klune-console.6 klune-sysop.6)
set(KLUNE_MAN_OUTPUTS "")
if(SCDOC_PROGRAM)
  foreach(page ${KLUNE_MAN_PAGES})
    set(source ${PROJECT_SOURCE_DIR}/docs/man/${page}.scd)
    set(output ${CMAKE_BINARY_DIR}/man/${page})
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${SCDOC_PROGRAM} < ${source} > ${output}
      DEPENDS ${source}
      COMMENT "Manual page ${page}"
      VERBATIM)
    list(APPEND KLUNE_MAN_OUTPUTS ${output})
  endforeach()
  add_custom_target(manpages ALL DEPENDS ${KLUNE_MAN_OUTPUTS})
else()
  message(STATUS "scdoc not found: the manual pages are not built")
endif()
