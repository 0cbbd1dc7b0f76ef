// SPDX-License-Identifier: MIT
// The AVX2 kernel: 32 bytes a step, all tests in vector registers, OR-ed over a group and
// tested once; and the word-end finder for CPUs with AVX2. Whitespace in one shuffle, as in the
// AVX-512 kernel: T[b & 15] == b exactly for the six whitespace bytes (the shuffle gives 0 for
// bytes >= 0x80). The word-end finder reads 32-byte aligned chunks, the first and last under a
// mask of the aligned 4-byte words that hold the range's bytes, so it reads nothing outside it.
#include "kernels.h"

#if VALIDATEQUODLET_X86_KERNELS
#if defined(VALIDATEQUODLET_SIMDE)
#include "simde_x86.h"  // the tests' second build, over SIMDe
#else
#include <immintrin.h>
#endif

// Everything below, and only that, is compiled for AVX2.
VALIDATEQUODLET_TARGET_BEGIN("avx2")

namespace VALIDATEQUODLET_KERNELS {
namespace {
#include "groups.h"

constexpr std::size_t kGroupSize = avx2_group_size;

// Index 0 holds ' ' (0x20), 9..13 hold themselves; 0xFF matches nothing the shuffle can give.
__m256i space_table() {
  return _mm256_setr_epi8(                                                        //
      ' ', -1, -1, -1, -1, -1, -1, -1, -1, '\t', '\n', '\v', '\f', '\r', -1, -1,  //
      ' ', -1, -1, -1, -1, -1, -1, -1, -1, '\t', '\n', '\v', '\f', '\r', -1, -1);
}

__m256i space_of(__m256i x, __m256i table) {
  return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, x), x);
}

// `hits_of(after_space, x)` keeps the bytes of x that follow whitespace and would break the
// rule as a word start (so, for the letter rule, are not whitespace themselves either).
template <typename HitsOf>
bool any_hit(const unsigned char* group, __m256i table, HitsOf hits_of) {
  VALIDATEQUODLET_MCA_BEGIN("avx2 256");
  __m256i hits = _mm256_setzero_si256();
  for (std::size_t i = 0; i < kGroupSize; i += 32) {
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group + i - 1));
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group + i));
    hits = _mm256_or_si256(hits, hits_of(space_of(before, table), x));
  }
  VALIDATEQUODLET_MCA_END("avx2 256");
  return !_mm256_testz_si256(hits, hits);
}

}  // namespace

std::size_t avx2(const unsigned char* block, std::size_t size, bool after_space, Rule rule) {
  const __m256i table = space_table();
  const __m256i case_bit = _mm256_set1_epi8(0x20);
  if (is_letter_rule(rule)) {
    const __m256i letter = _mm256_set1_epi8(static_cast<char>(rule.letter));
    auto hits_of = [&](__m256i after_space, __m256i x) {
      const __m256i allowed = _mm256_or_si256(
          space_of(x, table), _mm256_cmpeq_epi8(_mm256_or_si256(x, case_bit), letter));
      return _mm256_andnot_si256(allowed, after_space);
    };
    return scan_in_groups<kGroupSize>(block, size, after_space, rule, [&](const unsigned char* g) {
      return any_hit(g, table, hits_of);
    });
  }
  // (b | 0x20) in a..z, as a signed compare: a..z move to -128..-103. A letter is never
  // whitespace, so the byte's own whitespace test is not needed here.
  const __m256i shift = _mm256_set1_epi8(static_cast<char>(0x80 - 'a'));
  const __m256i limit = _mm256_set1_epi8(-128 + 26);
  auto hits_of = [&](__m256i after_space, __m256i x) {
    const __m256i moved = _mm256_add_epi8(_mm256_or_si256(x, case_bit), shift);
    return _mm256_and_si256(after_space, _mm256_cmpgt_epi8(limit, moved));
  };
  return scan_in_groups<kGroupSize>(block, size, after_space, rule, [&](const unsigned char* g) {
    return any_hit(g, table, hits_of);
  });
}

namespace {

// The word-end finder's: 32-byte chunks, in steps of eight whole chunks. Every whitespace byte
// is <= 0x20, so a step whose bytewise minimum is above 0x20 holds none; a step that may is
// tested chunk by chunk exactly.
constexpr std::size_t kChunk = 32;
constexpr std::size_t kStepChunks = 8;
constexpr std::uint32_t kAllLanes = ~std::uint32_t{0};

std::uint32_t spaces_in(__m256i x) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(space_of(x, space_table())));
}

// The chunk at `chunk`, with the 4-byte words that hold none of the lanes of `among` not read
// (and read as 0).
__m256i load_chunk(const unsigned char* chunk, std::uint32_t among) {
  const __m256i word_lanes = _mm256_setr_epi32(0xF, 0xF0, 0xF00, 0xF000, 0xF0000, 0xF00000,
                                               0xF000000, static_cast<int>(0xF0000000));
  const __m256i held = _mm256_and_si256(_mm256_set1_epi32(static_cast<int>(among)), word_lanes);
  const __m256i unread = _mm256_cmpeq_epi32(held, _mm256_setzero_si256());
  return _mm256_maskload_epi32(reinterpret_cast<const int*>(chunk),
                               _mm256_xor_si256(unread, _mm256_set1_epi32(-1)));
}

}  // namespace

std::size_t avx2_word_length(const unsigned char* bytes, std::size_t size) {
  if (size == 0) return 0;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(bytes);
  const unsigned char* chunk = bytes - (start % kChunk);
  const unsigned char* const end = bytes + size;
  std::uint32_t among = kAllLanes << (start % kChunk);
  if (static_cast<std::size_t>(end - chunk) <= kChunk)
    among &= kAllLanes >> (kChunk - (end - chunk));
  std::uint32_t spaces = spaces_in(load_chunk(chunk, among)) & among;
  if (spaces != 0) return chunk + __builtin_ctz(spaces) - bytes;
  chunk += kChunk;
  if (chunk >= end) return size;
  // (x min 0x20) == x exactly when x <= 0x20.
  const __m256i space_bound = _mm256_set1_epi8(0x20);
  for (; static_cast<std::size_t>(end - chunk) >= kStepChunks * kChunk;
       chunk += kStepChunks * kChunk) {
    __m256i least = _mm256_load_si256(reinterpret_cast<const __m256i*>(chunk));
#pragma GCC unroll 8
    for (std::size_t i = 1; i < kStepChunks; ++i) {
      least = _mm256_min_epu8(
          least, _mm256_load_si256(reinterpret_cast<const __m256i*>(chunk + i * kChunk)));
    }
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(least, space_bound), least)) == 0) {
      continue;
    }
    for (std::size_t i = 0; i < kStepChunks; ++i) {
      spaces = spaces_in(_mm256_load_si256(reinterpret_cast<const __m256i*>(chunk + i * kChunk)));
      if (spaces != 0) return chunk + i * kChunk + __builtin_ctz(spaces) - bytes;
    }
  }
  for (; chunk < end; chunk += kChunk) {
    among = static_cast<std::size_t>(end - chunk) >= kChunk ? kAllLanes
                                                            : kAllLanes >> (kChunk - (end - chunk));
    spaces = spaces_in(load_chunk(chunk, among)) & among;
    if (spaces != 0) return chunk + __builtin_ctz(spaces) - bytes;
  }
  return size;
}

}  // namespace VALIDATEQUODLET_KERNELS

VALIDATEQUODLET_TARGET_END
#endif  // VALIDATEQUODLET_X86_KERNELS
