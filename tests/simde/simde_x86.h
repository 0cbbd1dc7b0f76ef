// SPDX-License-Identifier: MIT
// The x86 intrinsics a kernel file uses, from SIMDe's portable implementations instead of the
// compiler's, under their usual names: the kernel's own code compiles unchanged and runs on any
// CPU. What SIMDe lacks or gets wrong is mended here; an intrinsic missing from both fails the
// build, so nothing silently runs native code.
#pragma once

#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

// Mask types that only the compiler's own headers name.
using __mmask64 = simde__mmask64;
using __mmask32 = simde__mmask32;

// SIMDe 0.7.4's portable _mm_testz_si128, which its _mm256_testz_si256 is built on, answers 1
// when either 64-bit half of a & b is zero rather than only when both are: a kernel would miss
// hits in one half of a vector.
inline int validatequodlet_mm256_testz_si256(__m256i a, __m256i b) {
  const __m256i zero_bytes = _mm256_cmpeq_epi8(_mm256_and_si256(a, b), _mm256_setzero_si256());
  return _mm256_movemask_epi8(zero_bytes) == -1;
}
#undef _mm256_testz_si256
#define _mm256_testz_si256 validatequodlet_mm256_testz_si256
