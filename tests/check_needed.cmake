# SPDX-License-Identifier: MIT
# Fails unless the binary's dynamic section names libc alone, besides the dynamic loader that
# some targets list (aarch64: ld-linux-aarch64.so.1; mips and m68k: ld.so.1; s390x: ld64.so.1;
# musl: ld-musl-ARCH.so.1), or names nothing: a static binary needs no library at all.
# One exception: built with _GLIBCXX_ASSERTIONS (as some distributions build everything), the
# binary calls libstdc++'s assertion handler, and may need libstdc++ for that symbol alone.
#   cmake -DREADELF=... -DBINARY=... -P this
execute_process(COMMAND ${READELF} -l -d --dyn-syms -W ${BINARY} OUTPUT_VARIABLE dynamic
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${BINARY}")
endif()
# The NEEDED entries: " 0x0000000000000001 (NEEDED)  Shared library: [libc.so.6]".
string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]*\\]" entries "${dynamic}")
set(sonames)
set(libraries)
foreach(entry IN LISTS entries)
  string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" library "${entry}")
  list(APPEND sonames ${library})
  if(NOT library MATCHES "^(libc\\.so|ld-linux[-a-z0-9_.]*\\.so|ld64\\.so|ld\\.so\\.1$|ld-musl-)")
    list(APPEND libraries ${library})
  endif()
endforeach()
if(libraries STREQUAL "libstdc++.so.6")
  string(REGEX MATCHALL " UND [^ \n]+@(GLIBCXX|CXXABI)_[0-9.]+" cxx_symbols "${dynamic}")
  list(REMOVE_ITEM cxx_symbols " UND _ZSt21__glibcxx_assert_failPKciS0_S0_@GLIBCXX_3.4.30")
  if(NOT cxx_symbols)
    set(libraries)
  endif()
endif()
# A static binary, PIE or not, names no loader in its program headers and needs nothing (GNU
# readelf says there is no dynamic section, llvm-readelf says nothing at all).
if(NOT sonames AND NOT dynamic MATCHES "\n +INTERP ")
  return()
endif()
if(NOT sonames MATCHES "libc\\.so" OR libraries)
  message(FATAL_ERROR "${BINARY} needs more than libc:\n${dynamic}")
endif()
