# One manual page: scdoc's output for SOURCE, with the program's version in the footer and
# hyphenation off, written to OUTPUT. Run with cmake -P (see Manual.cmake).
#
# scdoc turns hyphenation off before its .TH line, but the man macros turn it back on at .TH,
# so file names and options were broken at line ends (SF-DOORS.DAT); .nh after .TH keeps every
# word whole. groff also breaks a line after a hyphen of the text (pseudo-terminal, --dropfile,
# klune-sysop): .cflags 0 takes that from the hyphen characters (where groff formats the page;
# other formatters skip the line). The fourth argument of .TH is the footer's left side: the
# version.
execute_process(COMMAND ${SCDOC} INPUT_FILE ${SOURCE} OUTPUT_VARIABLE page
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "scdoc failed on ${SOURCE}")
endif()
string(REGEX MATCH "\n\\.TH \"[^\"\n]*\" \"[^\"\n]*\" \"[^\"\n]*\"" th "${page}")
if(th STREQUAL "")
  message(FATAL_ERROR "no .TH line in scdoc's output for ${SOURCE}")
endif()
string(FIND "${page}" "${th}" at)
string(LENGTH "${th}" th_length)
math(EXPR rest_at "${at} + ${th_length}")
string(SUBSTRING "${page}" 0 ${at} before)
string(SUBSTRING "${page}" ${rest_at} -1 rest)
string(FIND "${rest}" "\n" line_end)
string(SUBSTRING "${rest}" ${line_end} -1 after)
set(page "${before}${th} \"${VERSION_TEXT}\"\n.nh\n.if \\n(.g .cflags 0 - \\(hy \\(en \\(em${after}")
file(WRITE ${OUTPUT} "${page}")
