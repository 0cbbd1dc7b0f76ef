// SPDX-License-Identifier: MIT
// The x86 and NEON kernels built a second time over SIMDe, for tests: they run on any CPU, so a
// kernel's logic is tested even where the CPU lacks its instructions.
#pragma once

#include <span>

#include "scan.h"

namespace validatequodlet {

// Named after the kernel they are built from, with "-simde"; none needs anything of the CPU.
std::span<const ScanKernel> simde_kernels();

}  // namespace validatequodlet
