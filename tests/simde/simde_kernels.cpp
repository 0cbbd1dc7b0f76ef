// SPDX-License-Identifier: MIT
#include "simde_kernels.h"

#include "kernels/kernels.h"

namespace validatequodlet {
namespace {

namespace simde_build = kernels::simde_build;

constexpr ScanKernel simde_table[] = {
    {"avx512bw-simde", CpuFeature::none, simde_build::avx512bw_group_size, simde_build::avx512bw},
    {"avx2-simde", CpuFeature::none, simde_build::avx2_group_size, simde_build::avx2},
    {"neon-simde", CpuFeature::none, simde_build::neon_group_size, simde_build::neon},
};

}  // namespace

std::span<const ScanKernel> simde_kernels() { return simde_table; }

}  // namespace validatequodlet
