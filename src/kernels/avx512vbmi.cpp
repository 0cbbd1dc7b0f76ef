// SPDX-License-Identifier: MIT
// The AVX-512 kernel (avx512.h) for CPUs with AVX-512BW and VBMI, whose two-table byte permute
// tests a letter rule in one lookup (Ice Lake and later, Zen 4 and later).
#include "kernels.h"

#if VALIDATEQUODLET_AVX512VBMI_KERNEL
#if defined(VALIDATEQUODLET_SIMDE)
#include "simde_x86.h"  // the tests' second build, over SIMDe
#else
#include <immintrin.h>
#endif

// Everything below, and only that, is compiled for AVX512BW and AVX512VBMI.
VALIDATEQUODLET_TARGET_BEGIN("avx512bw,avx512vbmi,bmi,bmi2")

namespace VALIDATEQUODLET_KERNELS_NAMESPACE {
namespace {
#include "avx512.h"
#include "word_end.h"

std::size_t scan(const unsigned char* block, std::size_t size, bool after_space, Rule rule) {
  return scan_avx512<true>(block, size, after_space, rule);
}

}  // namespace

const ScanKernel avx512vbmi = {
    VALIDATEQUODLET_KERNEL_NAME("avx512vbmi"),
    VALIDATEQUODLET_KERNEL_NEEDS(CpuFeatures::kAvx512f | CpuFeatures::kAvx512bw |
                                 CpuFeatures::kAvx512vbmi | CpuFeatures::kBmi1 |
                                 CpuFeatures::kBmi2),
    kGroup, scan, WordEnd<Avx512Lanes>::length};

}  // namespace VALIDATEQUODLET_KERNELS_NAMESPACE

VALIDATEQUODLET_TARGET_END
#endif  // VALIDATEQUODLET_AVX512VBMI_KERNEL
