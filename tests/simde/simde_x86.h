// SPDX-License-Identifier: MIT
// The x86 intrinsics a kernel file uses, from SIMDe's portable implementations instead of the
// compiler's, under their usual names: the kernel's own code compiles unchanged and runs on any
// CPU. What SIMDe 0.7.4 lacks or gets wrong is mended here; an intrinsic missing from both fails
// the build, so nothing silently runs native code.
#pragma once

#include <cstddef>
#include <cstring>

// On x86 the compiler's own intrinsic headers come first, whatever the target: SIMDe 0.7.4 takes
// the vector types from them where they are in (as for a target with AVX), and declares its own
// otherwise. Clang 16 and later declare the bf16 type __m128bh in <emmintrin.h>, which SIMDe
// includes for every x86-64 target, but SIMDe looks for it only once the compiler's bf16 header
// is in: without <immintrin.h> first, it declares __m128bh a second time, as another type.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "simde_common.h"
// then SIMDe itself, as simde_common.h has set it up
#include <simde/x86/avx512.h>

// Mask types that only the compiler's own headers name.
#if !defined(__x86_64__) && !defined(__i386__)
using __mmask64 = simde__mmask64;
using __mmask32 = simde__mmask32;
#endif

// Filled in only where SIMDe has no version of its own (with AVX-512BW native, it maps these).
#if !defined(SIMDE_X86_AVX512BW_NATIVE)

// A masked load that, like the instruction, reads only the lanes of `mask`: the kernels rely
// on it to stay inside their block, and the tests' guard pages check that they do.
inline simde__m512i simde_shim_mm512_maskz_loadu_epi8(simde__mmask64 mask, const void* source) {
  unsigned char bytes[64] = {};
  const unsigned char* from = static_cast<const unsigned char*>(source);
  for (std::size_t i = 0; i < 64; ++i) {
    if ((mask >> i) & 1) bytes[i] = from[i];
  }
  simde__m512i value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}
#undef _mm512_maskz_loadu_epi8
#define _mm512_maskz_loadu_epi8(mask, source) simde_shim_mm512_maskz_loadu_epi8(mask, source)

inline simde__mmask64 simde_shim_mm512_mask_cmpneq_epi8_mask(simde__mmask64 mask, simde__m512i a,
                                                             simde__m512i b) {
  return mask & ~simde_mm512_cmpeq_epi8_mask(a, b);
}
#undef _mm512_mask_cmpneq_epi8_mask  // clang's own headers define these names as macros
#define _mm512_mask_cmpneq_epi8_mask(mask, a, b) simde_shim_mm512_mask_cmpneq_epi8_mask(mask, a, b)

inline simde__mmask64 simde_shim_mm512_mask_cmplt_epu8_mask(simde__mmask64 mask, simde__m512i a,
                                                            simde__m512i b) {
  return mask & simde_mm512_cmplt_epu8_mask(a, b);
}
#undef _mm512_mask_cmplt_epu8_mask
#define _mm512_mask_cmplt_epu8_mask(mask, a, b) simde_shim_mm512_mask_cmplt_epu8_mask(mask, a, b)

#endif  // !SIMDE_X86_AVX512BW_NATIVE

// SIMDe's portable _mm_testz_si128, which its _mm256_testz_si256 is built on, answers 1 when
// either 64-bit half of a & b is zero rather than only when both are: a kernel would miss hits
// in one half of a vector.
#if !defined(SIMDE_X86_AVX_NATIVE)
inline int simde_shim_mm256_testz_si256(simde__m256i a, simde__m256i b) {
  const simde__m256i zero_bytes =
      simde_mm256_cmpeq_epi8(simde_mm256_and_si256(a, b), simde_mm256_setzero_si256());
  return simde_mm256_movemask_epi8(zero_bytes) == -1;
}
#undef _mm256_testz_si256
#define _mm256_testz_si256(a, b) simde_shim_mm256_testz_si256(a, b)
#endif
