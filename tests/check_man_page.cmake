# SPDX-License-Identifier: MIT
# Renders the manual page with every groff warning on: cmake -DGROFF=... -DMAN_PAGE=... -P this
execute_process(COMMAND ${GROFF} -man -ww -z ${MAN_PAGE}
                RESULT_VARIABLE status ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff exited with ${status}:\n${warnings}")
endif()
