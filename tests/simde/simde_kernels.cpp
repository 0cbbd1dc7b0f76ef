// SPDX-License-Identifier: MIT
// The list of the kernels built over SIMDe: the same list as the program's, and the candidates,
// in the build's own namespace.
#include "simde_kernels.h"

#include "candidates.h"

namespace validatequodlet {

std::span<const ScanKernel* const> simde_kernels() {
  static const std::vector<const ScanKernel*> every = kernels::simde_build::every_kernel();
  return every;
}

}  // namespace validatequodlet
