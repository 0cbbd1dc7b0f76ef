# SPDX-License-Identifier: MIT
# The Debian package that `cpack -G DEB` makes in a release build (the package preset): the
# install below, plus the files only a Debian package carries. Packaging needs dpkg-dev
# (dpkg-architecture, dpkg-parsechangelog, and dpkg-shlibdeps in a native build).

# A stripped install (the package's) drops the compiler's .comment notes too, as debhelper does.
find_program(OBJCOPY_EXECUTABLE NAMES ${CMAKE_OBJCOPY} objcopy)
if(OBJCOPY_EXECUTABLE)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${OBJCOPY_EXECUTABLE}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/validatequodlet\")
    endif()")
endif()

# The changelog, newest first and gzip-compressed as Debian's policy wants, and lintian's
# overrides belong to the package alone: a plain install leaves this component out, and
# debhelper installs its own copies from debian/.
install(FILES debian/validatequodlet.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME validatequodlet
        COMPONENT deb EXCLUDE_FROM_ALL)
if(GZIP_EXECUTABLE)
  set(changelog_gz ${PROJECT_BINARY_DIR}/changelog.gz)
  add_custom_command(
    OUTPUT ${changelog_gz}
    COMMAND ${GZIP_EXECUTABLE} -9nc ${PROJECT_SOURCE_DIR}/debian/changelog > ${changelog_gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/debian/changelog)
  add_custom_target(changelog ALL DEPENDS ${changelog_gz})
  install(FILES ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT deb EXCLUDE_FROM_ALL)
else()
  install(FILES debian/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT deb EXCLUDE_FROM_ALL)
endif()
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};${CMAKE_INSTALL_DEFAULT_COMPONENT_NAME};/"
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};deb;/")

# The maintainer comes from DEBFULLNAME and DEBEMAIL (or DEBEMAIL alone as "Name <mail>") when
# they are set at the first configure, as for dch; else from the cache setting.
if("$ENV{DEBEMAIL}" MATCHES "<.*>")
  set(maintainer_default "$ENV{DEBEMAIL}")
elseif(NOT "$ENV{DEBFULLNAME}" STREQUAL "" AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
  set(maintainer_default "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  set(maintainer_default "validatequodlet developers <validatequodlet@example.org>")
endif()
set(VALIDATEQUODLET_MAINTAINER "${maintainer_default}"
  CACHE STRING "Maintainer named in the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME validatequodlet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Summary and description come from debian/control, so that both packages say the same.
file(READ debian/control control)
string(REGEX MATCH "\nDescription: ([^\n]*)\n((  *[^\n]*\n)*)" description_field "${control}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_MATCH_1}")
string(REGEX REPLACE "(^|\n) " "\\1" CPACK_PACKAGE_DESCRIPTION "${CMAKE_MATCH_2}")
string(STRIP "${CPACK_PACKAGE_DESCRIPTION}" CPACK_PACKAGE_DESCRIPTION)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VALIDATEQUODLET_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)

# The package is for the machine the compiler targets, which the build machine's dpkg cannot
# tell (a cross build, or -m32): dpkg-architecture names it from the compiler's multiarch
# triplet, for every architecture Debian knows.
separate_arguments(target_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
if(CMAKE_CXX_COMPILER_TARGET)
  list(APPEND target_flags "${CMAKE_CXX_COMPILE_OPTIONS_TARGET}${CMAKE_CXX_COMPILER_TARGET}")
endif()
execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${target_flags} -print-multiarch
                OUTPUT_VARIABLE target_triplet OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(target_triplet STREQUAL "")  # a compiler built without multiarch support
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${target_flags} -dumpmachine
                  OUTPUT_VARIABLE target_triplet OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
find_program(DPKG_ARCHITECTURE_EXECUTABLE dpkg-architecture)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "")
if(DPKG_ARCHITECTURE_EXECUTABLE AND NOT target_triplet STREQUAL "")
  # -f: the DEB_HOST_* variables of an enclosing package build must not answer instead.
  execute_process(COMMAND ${DPKG_ARCHITECTURE_EXECUTABLE} -f -t ${target_triplet} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
set(CPACK_VALIDATEQUODLET_TARGET "${target_triplet}")

# Natively dpkg-shlibdeps finds what the binary needs; it cannot see a cross sysroot, so a cross
# package's dependencies come from the binary's own dynamic section at package time.
set(CPACK_VALIDATEQUODLET_CROSS ${CMAKE_CROSSCOMPILING})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
endif()
set(CPACK_VALIDATEQUODLET_BINARY "${PROJECT_BINARY_DIR}/validatequodlet")
set(CPACK_VALIDATEQUODLET_READELF "${CMAKE_READELF}")
string(REGEX MATCH "^[0-9]+" CPACK_VALIDATEQUODLET_CXX_MAJOR "${CMAKE_CXX_COMPILER_VERSION}")
set(CPACK_VALIDATEQUODLET_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/CPackProjectConfig.cmake")
include(CPack)
