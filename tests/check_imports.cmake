# SPDX-License-Identifier: MIT
# Fails unless the Windows program imports from the system's own DLLs alone: KERNEL32 and the C
# runtime (msvcrt, or ucrtbase and its api-ms-win-crt-* sets), so that the .exe runs by itself,
# with no libstdc++-6.dll, libgcc_s_seh-1.dll or libwinpthread-1.dll beside it.
#   cmake -DOBJDUMP=...-objdump -DBINARY=....exe -P this
execute_process(COMMAND ${OBJDUMP} -p ${BINARY} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${BINARY}")
endif()
# The import table's entries: "	DLL Name: KERNEL32.dll".
string(REGEX MATCHALL "DLL Name: [^\n]+" entries "${headers}")
if(NOT entries)
  message(FATAL_ERROR "${BINARY} has no import table: is it a Windows program?")
endif()
set(others)
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "DLL Name: ([^ \r]+).*" "\\1" dll "${entry}")
  string(TOLOWER "${dll}" dll_lower)
  if(NOT dll_lower MATCHES "^(kernel32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\\.dll$")
    list(APPEND others ${dll})
  endif()
endforeach()
if(others)
  message(FATAL_ERROR "${BINARY} imports from more than the system's DLLs: ${others}")
endif()
