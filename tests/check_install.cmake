# SPDX-License-Identifier: MIT
# Installs the build into a fresh prefix, as a user would, and fails unless it holds the tool
# and its manual page and none of the files that belong to a Debian package alone (the
# changelog, lintian's overrides): cmake -DBUILD_DIR=... -DPREFIX=... -P this
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(GLOB_RECURSE installed RELATIVE ${PREFIX} ${PREFIX}/*)
file(REMOVE_RECURSE ${PREFIX})
string(REPLACE ";" "\n  " listing "${installed}")
if(NOT installed MATCHES "(^|;)bin/validatequodlet(;|$)" OR
   NOT installed MATCHES "man/man1/validatequodlet\\.1")
  message(FATAL_ERROR "the tool or its manual page is missing:\n  ${listing}")
endif()
if(installed MATCHES "lintian|changelog")
  message(FATAL_ERROR "a plain install holds Debian packaging files:\n  ${listing}")
endif()
