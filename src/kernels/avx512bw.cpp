// SPDX-License-Identifier: MIT
// The AVX-512 kernel (avx512.h) for CPUs with AVX-512BW but not VBMI (Skylake-SP, Cascade Lake).
#include "kernels.h"

#if VALIDATEQUODLET_AVX512BW_KERNEL
#if defined(VALIDATEQUODLET_SIMDE)
#include "simde_x86.h"  // the tests' second build, over SIMDe
#else
#include <immintrin.h>
#endif

// Everything below, and only that, is compiled for AVX512BW (and BMI, which every such CPU has:
// without it GCC does the and-not of two masks in mask registers, at half the speed).
VALIDATEQUODLET_TARGET_BEGIN("avx512bw,bmi,bmi2")

namespace VALIDATEQUODLET_KERNELS_NAMESPACE {
namespace {
#include "avx512.h"
#include "word_end.h"

std::size_t scan(const unsigned char* block, std::size_t size, bool after_space, Rule rule) {
  return scan_avx512<false>(block, size, after_space, rule);
}

}  // namespace

const ScanKernel avx512bw = {
    VALIDATEQUODLET_KERNEL_NAME("avx512bw"),
    VALIDATEQUODLET_KERNEL_NEEDS(CpuFeatures::kAvx512f | CpuFeatures::kAvx512bw |
                                 CpuFeatures::kBmi1 | CpuFeatures::kBmi2),
    kGroup, scan, WordEnd<Avx512Lanes>::length};

}  // namespace VALIDATEQUODLET_KERNELS_NAMESPACE

VALIDATEQUODLET_TARGET_END
#endif  // VALIDATEQUODLET_AVX512BW_KERNEL
