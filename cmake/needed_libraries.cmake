# SPDX-License-Identifier: MIT
# needed_libraries(SONAMES_VAR OUTPUT_VAR READELF BINARY READELF_OPTIONS...): the libraries a
# binary's dynamic section names (its NEEDED entries), and readelf's whole output for the
# options given, for the checks that read more of it.
function(needed_libraries sonames_var output_var readelf binary)
  execute_process(COMMAND ${readelf} ${ARGN} ${binary} OUTPUT_VARIABLE dynamic
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "readelf failed on ${binary}")
  endif()
  string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]*\\]" entries "${dynamic}")
  set(sonames)
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" soname "${entry}")
    list(APPEND sonames ${soname})
  endforeach()
  set(${sonames_var} ${sonames} PARENT_SCOPE)
  set(${output_var} "${dynamic}" PARENT_SCOPE)
endfunction()
