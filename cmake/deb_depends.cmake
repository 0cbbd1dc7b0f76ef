# SPDX-License-Identifier: MIT
# The Depends field of a binary package from what the binary itself needs: each library its
# dynamic section names, as the package Debian names after the soname (libc.so.6: libc6,
# libc.so.6.1: libc6.1), with the dynamic loader counted as part of libc; the version is the
# newest symbol version the binary asks of glibc, or for libstdc++ the compiler's own. This is
# dpkg-shlibdeps' answer for such a binary, without the target's libraries installed.
#   include() it for deb_depends(), or: cmake -DREADELF=... -DBINARY=... [-DCXX_MAJOR=12] -P this

include(${CMAKE_CURRENT_LIST_DIR}/needed_libraries.cmake)

function(deb_depends out readelf binary cxx_major)
  needed_libraries(sonames dynamic ${readelf} ${binary} -d -V)
  set(packages)
  foreach(soname IN LISTS sonames)
    if(soname MATCHES "^(ld-linux[-a-z0-9_.]*|ld64|ld)\\.so")
      continue()  # the loader comes with libc
    elseif(soname MATCHES "^libc\\.so\\.([0-9.]+)$")
      set(package "libc${CMAKE_MATCH_1}")
      set(libc_package ${package})
      set(version_${package} "")
    elseif(soname STREQUAL "libstdc++.so.6")
      set(package libstdc++6)
      set(version_${package} "${cxx_major}")
    else()
      message(FATAL_ERROR "${binary} needs ${soname}: no rule for its package")
    endif()
    list(APPEND packages ${package})
  endforeach()
  # Symbol versions, from the version needs section: "File: libc.so.6" then "Name: GLIBC_2.34".
  string(REGEX MATCHALL "(File: [^ \n]+|Name: GLIBC_[0-9.]+)" needs "${dynamic}")
  foreach(need IN LISTS needs)
    if(need MATCHES "^File: (.*)")
      set(file "${CMAKE_MATCH_1}")
    elseif(libc_package AND file MATCHES "^(libc|ld)" AND need MATCHES "GLIBC_([0-9.]+)$")
      if(CMAKE_MATCH_1 VERSION_GREATER version_${libc_package})
        set(version_${libc_package} "${CMAKE_MATCH_1}")
      endif()
    endif()
  endforeach()
  list(SORT packages)
  set(depends)
  foreach(package IN LISTS packages)
    if(version_${package} STREQUAL "")
      list(APPEND depends "${package}")
    else()
      list(APPEND depends "${package} (>= ${version_${package}})")
    endif()
  endforeach()
  list(JOIN depends ", " depends)
  set(${out} "${depends}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  deb_depends(depends "${READELF}" "${BINARY}" "${CXX_MAJOR}")
  message("${depends}")
endif()
