# SPDX-License-Identifier: MIT
set(CMAKE_SYSTEM_PROCESSOR alpha)
set(cross_triple alpha-linux-gnu)
set(cross_qemu qemu-alpha)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
