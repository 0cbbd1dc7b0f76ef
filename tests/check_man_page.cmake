# SPDX-License-Identifier: MIT
# Renders the manual page with every groff warning on (-DCHECK=groff), or lints it with mandoc
# down to its style messages (-DCHECK=mandoc); either fails on any message at all. Where the
# program was not found it says so, naming its package, and the test reports itself skipped:
#   cmake -DCHECK=groff|mandoc -DPROGRAM=... -DPACKAGE=... -DMAN_PAGE=... -P this
if(NOT PROGRAM)
  message("${CHECK} not found: the manual page is not checked with it (apt-get install ${PACKAGE})")
  return()
endif()
if(CHECK STREQUAL "groff")
  # groff exits 0 even when it warns: what fails is any text on its standard error.
  execute_process(COMMAND ${PROGRAM} -man -ww -z ${MAN_PAGE}
                  RESULT_VARIABLE status ERROR_VARIABLE messages)
else()
  execute_process(COMMAND ${PROGRAM} -Tlint -W style ${MAN_PAGE}
                  RESULT_VARIABLE status OUTPUT_VARIABLE messages ERROR_VARIABLE messages)
endif()
if(NOT status EQUAL 0 OR NOT messages STREQUAL "")
  message(FATAL_ERROR "${CHECK} exited with ${status}:\n${messages}")
endif()
