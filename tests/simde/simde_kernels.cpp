// SPDX-License-Identifier: MIT
// The list of the kernels built over SIMDe: the same list as the program's, in the build's own
// namespace.
#include "simde_kernels.h"

#include "kernels/kernels.h"

namespace validatequodlet {

std::span<const ScanKernel* const> simde_kernels() { return kernels::simde_build::kWidestFirst; }

}  // namespace validatequodlet
