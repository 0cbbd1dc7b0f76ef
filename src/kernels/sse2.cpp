// SPDX-License-Identifier: MIT
// The kernel for every x86-64 CPU: 16 bytes a step. SSE2 has no byte shuffle, so whitespace is
// tested as (byte == ' ') or (byte - 9 <= 4, unsigned).
#include "kernels.h"

#if VALIDATEQUODLET_X86_KERNELS
#include <emmintrin.h>

namespace VALIDATEQUODLET_KERNELS {
namespace {
#include "groups.h"

constexpr std::size_t kGroupSize = sse2_group_size;

// Unsigned a <= b per byte, as a compare mask.
__m128i less_or_equal(__m128i a, __m128i b) { return _mm_cmpeq_epi8(_mm_min_epu8(a, b), a); }

__m128i space_of(__m128i x) {
  const __m128i control = less_or_equal(_mm_sub_epi8(x, _mm_set1_epi8(9)), _mm_set1_epi8(4));
  return _mm_or_si128(control, _mm_cmpeq_epi8(x, _mm_set1_epi8(' ')));
}

// `hits_of(after_space, x)` keeps the bytes of x that follow whitespace and would break the
// rule as a word start (so, for the letter rule, are not whitespace themselves either).
template <typename HitsOf>
bool any_hit(const unsigned char* group, HitsOf hits_of) {
  VALIDATEQUODLET_MCA_BEGIN("sse2 128");
  __m128i hits = _mm_setzero_si128();
  for (std::size_t i = 0; i < kGroupSize; i += 16) {
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group + i - 1));
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group + i));
    hits = _mm_or_si128(hits, hits_of(space_of(before), x));
  }
  VALIDATEQUODLET_MCA_END("sse2 128");
  return _mm_movemask_epi8(_mm_cmpeq_epi8(hits, _mm_setzero_si128())) != 0xFFFF;
}

}  // namespace

std::size_t sse2(const unsigned char* block, std::size_t size, bool after_space, Rule rule) {
  const __m128i case_bit = _mm_set1_epi8(0x20);
  if (is_letter_rule(rule)) {
    const __m128i letter = _mm_set1_epi8(static_cast<char>(rule.letter));
    auto hits_of = [&](__m128i after_space, __m128i x) {
      const __m128i allowed =
          _mm_or_si128(space_of(x), _mm_cmpeq_epi8(_mm_or_si128(x, case_bit), letter));
      return _mm_andnot_si128(allowed, after_space);
    };
    return scan_in_groups<kGroupSize>(block, size, after_space, rule,
                                      [&](const unsigned char* g) { return any_hit(g, hits_of); });
  }
  // (b | 0x20) in a..z, as a signed compare: a..z move to -128..-103. A letter is never
  // whitespace, so the byte's own whitespace test is not needed here.
  const __m128i shift = _mm_set1_epi8(static_cast<char>(0x80 - 'a'));
  const __m128i limit = _mm_set1_epi8(-128 + 26);
  auto hits_of = [&](__m128i after_space, __m128i x) {
    const __m128i moved = _mm_add_epi8(_mm_or_si128(x, case_bit), shift);
    return _mm_and_si128(after_space, _mm_cmpgt_epi8(limit, moved));
  };
  return scan_in_groups<kGroupSize>(block, size, after_space, rule,
                                    [&](const unsigned char* g) { return any_hit(g, hits_of); });
}

}  // namespace VALIDATEQUODLET_KERNELS

#endif  // VALIDATEQUODLET_X86_KERNELS
