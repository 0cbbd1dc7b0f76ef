// SPDX-License-Identifier: MIT
// The AVX-512 kernel (avx512.h) for CPUs with AVX-512BW and VBMI, whose byte permutes test a
// letter rule in one table lookup.
#include "kernels.h"

#if VALIDATEQUODLET_X86_KERNELS
#if defined(VALIDATEQUODLET_SIMDE)
#include "simde_x86.h"  // the tests' second build, over SIMDe
#else
#include <immintrin.h>
#endif

// GCC 12's _mm512_permutexvar_epi8 starts from a deliberately undefined vector (`__Y = __Y`),
// which -Wmaybe-uninitialized reports once inlined; the value is never read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Everything below, and only that, is compiled for AVX512BW and AVX512VBMI.
VALIDATEQUODLET_TARGET_BEGIN("avx512bw,avx512vbmi,bmi,bmi2")

namespace VALIDATEQUODLET_KERNELS {
namespace {
#include "avx512.h"
}  // namespace

std::size_t avx512vbmi(const unsigned char* block, std::size_t size, bool after_space, Rule rule) {
  return scan_avx512<true>(block, size, after_space, rule);
}

}  // namespace VALIDATEQUODLET_KERNELS

VALIDATEQUODLET_TARGET_END
#endif  // VALIDATEQUODLET_X86_KERNELS
