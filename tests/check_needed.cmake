# SPDX-License-Identifier: MIT
# Fails unless the binary's dynamic section names libc alone, besides the dynamic loader that
# some targets list (aarch64: ld-linux-aarch64.so.1): cmake -DREADELF=... -DBINARY=... -P this
execute_process(COMMAND ${READELF} -d ${BINARY} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${BINARY}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]*\\]" entries "${dynamic}")
set(libraries)
foreach(entry IN LISTS entries)
  string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" library "${entry}")
  if(NOT library MATCHES "^(libc\\.so|ld-linux[-a-z0-9_]*\\.so|ld64\\.so)")
    list(APPEND libraries ${library})
  endif()
endforeach()
if(NOT entries MATCHES "libc\\.so" OR libraries)
  message(FATAL_ERROR "${BINARY} needs more than libc:\n${dynamic}")
endif()
