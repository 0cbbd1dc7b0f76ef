// SPDX-License-Identifier: MIT
// A variant of the avx512bw kernel (avx512.h): the same code on 256-bit ymm registers, with
// AVX-512VL's masks and ternary logic, for CPUs with AVX-512BW but not VBMI (Skylake-SP, Cascade
// Lake), whose 512-bit work has two ports and a lower clock; chosen by no plan until measured.
#include "kernels.h"

#if VALIDATEQUODLET_AVX512BW_KERNEL
#if defined(VALIDATEQUODLET_SIMDE)
#include "simde_x86.h"  // the tests' second build, over SIMDe
#else
#include <immintrin.h>
#endif

// Everything below, and only that, is compiled for AVX512BW and AVX512VL (and BMI, as
// avx512bw.cpp says).
VALIDATEQUODLET_TARGET_BEGIN("avx512bw,avx512vl,bmi,bmi2")

namespace VALIDATEQUODLET_KERNELS_NAMESPACE {
namespace {
#define VALIDATEQUODLET_AVX512_YMM 1
#include "avx512.h"
#include "word_end.h"

std::size_t scan(const unsigned char* block, std::size_t size, bool after_space, Rule rule) {
  return scan_avx512<false>(block, size, after_space, rule);
}

}  // namespace

const ScanKernel avx512bw_ymm = {
    VALIDATEQUODLET_KERNEL_NAME("avx512bw_ymm"),
    VALIDATEQUODLET_KERNEL_NEEDS(CpuFeatures::kAvx512f | CpuFeatures::kAvx512bw |
                                 CpuFeatures::kAvx512vl | CpuFeatures::kBmi1 | CpuFeatures::kBmi2),
    kGroup, scan, WordEnd<Avx512Lanes>::length};

}  // namespace VALIDATEQUODLET_KERNELS_NAMESPACE

VALIDATEQUODLET_TARGET_END
#endif  // VALIDATEQUODLET_AVX512BW_KERNEL
