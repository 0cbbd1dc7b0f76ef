// SPDX-License-Identifier: MIT
// The vector kernels built a second time over SIMDe, for tests: they run on any CPU, so a
// kernel's logic is tested even where the CPU lacks its instructions.
#pragma once

#include <span>

#include "kernels/kernel.h"

namespace validatequodlet {

// Named after the kernel they are built from, with "-simde"; none needs anything of the CPU.
std::span<const ScanKernel* const> simde_kernels();

}  // namespace validatequodlet
