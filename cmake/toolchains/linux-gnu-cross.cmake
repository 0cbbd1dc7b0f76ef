# SPDX-License-Identifier: MIT
# Shared part of the cross toolchains: Debian's cross compiler for `cross_triple`, its sysroot,
# and qemu-user as the emulator that CTest and the end-to-end tests run target binaries under.
#   set(CMAKE_SYSTEM_PROCESSOR ...) set(cross_triple ...) set(cross_qemu ...) then include this.
set(CMAKE_SYSTEM_NAME Linux)
# Both compilers: GoogleTest's build enables C as well, and must not get the host's cc.
set(CMAKE_C_COMPILER ${cross_triple}-gcc)
set(CMAKE_CXX_COMPILER ${cross_triple}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${cross_qemu} -L /usr/${cross_triple})
