// SPDX-License-Identifier: MIT
// The AVX-512 kernel (avx512.h) for CPUs with AVX-512BW but not VBMI (Skylake-class), and the
// word-end finder for every CPU with AVX-512BW.
#include "kernels.h"

#if VALIDATEQUODLET_X86_KERNELS
#if defined(VALIDATEQUODLET_SIMDE)
#include "simde_x86.h"  // the tests' second build, over SIMDe
#else
#include <immintrin.h>
#endif

// Everything below, and only that, is compiled for AVX512BW (and BMI, which every such CPU has:
// without it GCC does the and-not of two masks in mask registers, at half the speed).
VALIDATEQUODLET_TARGET_BEGIN("avx512bw,bmi,bmi2")

namespace VALIDATEQUODLET_KERNELS {
namespace {
#include "avx512.h"

// Steps of four whole chunks: every whitespace byte is <= 0x20, so a step whose bytewise minimum
// is above 0x20 holds none; a step that may is tested chunk by chunk exactly.
constexpr std::size_t kWordStepChunks = 4;

}  // namespace

std::size_t avx512bw(const unsigned char* block, std::size_t size, bool after_space, Rule rule) {
  return scan_avx512<false>(block, size, after_space, rule);
}

std::size_t avx512bw_word_length(const unsigned char* bytes, std::size_t size) {
  if (size == 0) return 0;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(bytes);
  const unsigned char* chunk = bytes - (start % kChunk);
  const unsigned char* const end = bytes + size;
  std::uint64_t among = kAllLanes << (start % kChunk);
  if (static_cast<std::size_t>(end - chunk) <= kChunk)
    among &= kAllLanes >> (kChunk - (end - chunk));
  std::uint64_t spaces = space_mask(load_chunk(chunk, among)) & among;
  if (spaces != 0) return chunk + __builtin_ctzll(spaces) - bytes;
  chunk += kChunk;
  if (chunk >= end) return size;
  const __m512i space_bound = _mm512_set1_epi8(0x20);
  for (; static_cast<std::size_t>(end - chunk) >= kWordStepChunks * kChunk;
       chunk += kWordStepChunks * kChunk) {
    __m512i least = _mm512_load_si512(chunk);
#pragma GCC unroll 4
    for (std::size_t i = 1; i < kWordStepChunks; ++i) {
      least = _mm512_min_epu8(least, _mm512_load_si512(chunk + i * kChunk));
    }
    if (_mm512_cmple_epu8_mask(least, space_bound) == 0) continue;
    for (std::size_t i = 0; i < kWordStepChunks; ++i) {
      spaces = space_mask(_mm512_load_si512(chunk + i * kChunk));
      if (spaces != 0) return chunk + i * kChunk + __builtin_ctzll(spaces) - bytes;
    }
  }
  for (; chunk < end; chunk += kChunk) {
    among = static_cast<std::size_t>(end - chunk) >= kChunk ? kAllLanes
                                                            : kAllLanes >> (kChunk - (end - chunk));
    spaces = space_mask(load_chunk(chunk, among)) & among;
    if (spaces != 0) return chunk + __builtin_ctzll(spaces) - bytes;
  }
  return size;
}

}  // namespace VALIDATEQUODLET_KERNELS

VALIDATEQUODLET_TARGET_END
#endif  // VALIDATEQUODLET_X86_KERNELS
