# One manual page: scdoc's output for SOURCE, with the program's version in the footer and
# hyphenation off, written to OUTPUT. Run with cmake -P (see Manual.cmake).
#
# scdoc turns hyphenation off before its .TH line, but the man macros turn it back on at .TH,
# so file names and options were broken at line ends (SF-DOORS.DAT); .nh after .TH keeps every
# word whole. The fourth argument of .TH is the footer's left side: the version.
execute_process(COMMAND ${SCDOC} INPUT_FILE ${SOURCE} OUTPUT_VARIABLE page
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "scdoc failed on ${SOURCE}")
endif()
string(REGEX MATCH "\n\\.TH \"[^\"\n]*\" \"[^\"\n]*\" \"[^\"\n]*\"[^\n]*\n" th "${page}")
if(th STREQUAL "")
  message(FATAL_ERROR "no .TH line in scdoc's output for ${SOURCE}")
endif()
string(REGEX REPLACE "^(\n\\.TH \"[^\"\n]*\" \"[^\"\n]*\" \"[^\"\n]*\")[^\n]*\n$"
                     "\\1 \"${VERSION_TEXT}\"\n.nh\n" new_th "${th}")
string(REPLACE "${th}" "${new_th}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
