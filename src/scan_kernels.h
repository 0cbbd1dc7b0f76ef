// SPDX-License-Identifier: MIT
// The vector kernels, each in a file of its own compiled for its instruction set. Only
// supported_kernels() hands them out, and only those the CPU can run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan.h"

namespace validatequodlet::kernels {

FindOffendingWord portable;
#if VALIDATEQUODLET_X86_KERNELS
FindOffendingWord sse2;
FindOffendingWord avx2;
FindOffendingWord avx512bw;
#endif

}  // namespace validatequodlet::kernels
