# SPDX-License-Identifier: MIT
# Installs the build into a fresh prefix, as a user would, and fails unless it holds the tool
# and its manual page, and nothing else but the copyright file, and unless the files that the
# install lists in install_manifest.txt are those, so that removing them uninstalls it all. A
# manifest from an earlier install is kept. TOOL is the program's file name (validatequodlet.exe
# on Windows): cmake -DBUILD_DIR=... [-DCONFIG=...] -DPREFIX=... [-DTOOL=...] -P this
cmake_minimum_required(VERSION 3.25)  # if(IN_LIST)
if(NOT TOOL)
  set(TOOL validatequodlet)
endif()
set(manifest ${BUILD_DIR}/install_manifest.txt)
if(EXISTS ${manifest})
  file(RENAME ${manifest} ${manifest}.kept)
endif()
file(REMOVE_RECURSE ${PREFIX})
set(config_option)
if(CONFIG)
  set(config_option --config ${CONFIG})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} ${config_option}
                OUTPUT_QUIET RESULT_VARIABLE status)
file(GLOB_RECURSE installed RELATIVE ${PREFIX} ${PREFIX}/*)
set(listed)
if(EXISTS ${manifest})
  file(STRINGS ${manifest} listed)
endif()
file(REMOVE_RECURSE ${PREFIX})
file(REMOVE ${manifest})
if(EXISTS ${manifest}.kept)
  file(RENAME ${manifest}.kept ${manifest})
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()

string(REPLACE ";" "\n  " listing "${installed}")
set(others ${installed})
list(REMOVE_ITEM others bin/${TOOL} share/man/man1/validatequodlet.1.gz
     share/man/man1/validatequodlet.1 share/doc/validatequodlet/copyright)
if(NOT bin/${TOOL} IN_LIST installed OR
   NOT installed MATCHES "(^|;)share/man/man1/validatequodlet\\.1(\\.gz)?(;|$)" OR others)
  message(FATAL_ERROR "the install is not the tool and its page, with the copyright file:\n"
                      "  ${listing}")
endif()
list(TRANSFORM installed PREPEND ${PREFIX}/)
list(SORT installed)
list(SORT listed)
if(NOT listed STREQUAL installed)
  string(REPLACE ";" "\n  " listed "${listed}")
  message(FATAL_ERROR "install_manifest.txt lists other files than were installed:\n  ${listed}")
endif()
