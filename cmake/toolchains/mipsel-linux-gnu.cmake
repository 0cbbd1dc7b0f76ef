# SPDX-License-Identifier: MIT
set(CMAKE_SYSTEM_PROCESSOR mipsel)
set(cross_triple mipsel-linux-gnu)
set(cross_qemu qemu-mipsel)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
