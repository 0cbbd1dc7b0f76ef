# SPDX-License-Identifier: MIT
# Renders the manual page with every groff warning on, and lints it with mandoc down to its
# style messages when mandoc is there: cmake -DGROFF=... [-DMANDOC=...] -DMAN_PAGE=... -P this
if(NOT GROFF)
  message("groff not found: the manual page is not rendered")
  return()
endif()
execute_process(COMMAND ${GROFF} -man -ww -z ${MAN_PAGE}
                RESULT_VARIABLE status ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff exited with ${status}:\n${warnings}")
endif()
if(MANDOC)
  execute_process(COMMAND ${MANDOC} -Tlint -W style ${MAN_PAGE}
                  RESULT_VARIABLE status OUTPUT_VARIABLE lint ERROR_VARIABLE lint)
  if(NOT status EQUAL 0 OR NOT lint STREQUAL "")
    message(FATAL_ERROR "mandoc -Tlint exited with ${status}:\n${lint}")
  endif()
endif()
