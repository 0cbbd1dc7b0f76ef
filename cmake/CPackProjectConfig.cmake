# SPDX-License-Identifier: MIT
# Read by cpack as it makes the package (CPACK_PROJECT_CONFIG_FILE), after the build.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  message(FATAL_ERROR "No Debian architecture for the target '${CPACK_VALIDATEQUODLET_TARGET}': "
                      "packaging needs dpkg-architecture (dpkg-dev)")
endif()

# Every time stamp in the package is the last changelog entry's, as in a Debian package build,
# so that the same sources give the same package bytes whenever they are built.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_program(DPKG_PARSECHANGELOG_EXECUTABLE dpkg-parsechangelog)
  if(NOT DPKG_PARSECHANGELOG_EXECUTABLE)
    message(FATAL_ERROR "packaging needs dpkg-parsechangelog (dpkg-dev), or SOURCE_DATE_EPOCH")
  endif()
  execute_process(
    COMMAND ${DPKG_PARSECHANGELOG_EXECUTABLE} -l ${CPACK_VALIDATEQUODLET_SOURCE_DIR}/debian/changelog
            -STimestamp
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()

if(CPACK_VALIDATEQUODLET_CROSS)
  include(${CMAKE_CURRENT_LIST_DIR}/deb_depends.cmake)
  deb_depends(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_VALIDATEQUODLET_READELF}"
              "${CPACK_VALIDATEQUODLET_BINARY}" "${CPACK_VALIDATEQUODLET_CXX_MAJOR}")
endif()
