// SPDX-License-Identifier: MIT
// The table of the kernels built over SIMDe.
#include "simde_kernels.h"

#include "kernels/kernels.h"

namespace validatequodlet {
namespace {

namespace simde_build = kernels::simde_build;

constexpr ScanKernel simde_table[] = {
    {"avx512vbmi-simde", CpuFeature::none, simde_build::avx512vbmi_group_size,
     simde_build::avx512vbmi, simde_build::avx512bw_word_length},
    {"avx512bw-simde", CpuFeature::none, simde_build::avx512bw_group_size, simde_build::avx512bw,
     simde_build::avx512bw_word_length},
    {"avx2-simde", CpuFeature::none, simde_build::avx2_group_size, simde_build::avx2,
     simde_build::avx2_word_length},
    {"neon-simde", CpuFeature::none, simde_build::neon_group_size, simde_build::neon,
     word_length_byte_by_byte},
};

}  // namespace

std::span<const ScanKernel> simde_kernels() { return simde_table; }

}  // namespace validatequodlet
