// SPDX-License-Identifier: MIT
// The AVX-512BW kernel: 64 bytes a step, results gathered into a vector under a mask of the
// bytes that follow whitespace, and tested once a group. Whitespace in one shuffle: the six
// whitespace bytes have distinct low nibbles, so a 16-entry table T with T[b & 15] == b for
// them (and no other byte matching; the shuffle gives 0 for bytes >= 0x80) classifies a whole
// vector. A byte x breaks a rule as a word start when
//   letter rule:    T[x & 15] ^ x != 0 (not whitespace) and (x | 0x20) ^ letter != 0,
//                   both at once: min(T[x & 15] ^ x, (x | 0x20) ^ letter) != 0;
//   no-letter rule: (x | 0x20) - 'a' < 26 (a letter, so never whitespace).
#include "kernels.h"

#if VALIDATEQUODLET_X86_KERNELS
#if defined(VALIDATEQUODLET_SIMDE)
#include "simde_x86.h"  // the tests' second build, over SIMDe
#else
#include <immintrin.h>
#endif

// Everything below, and only that, is compiled for AVX512BW.
VALIDATEQUODLET_TARGET_BEGIN("avx512bw")

namespace VALIDATEQUODLET_KERNELS {
namespace {
#include "groups.h"

// Index 0 holds ' ' (0x20), 9..13 hold themselves, once for each 16-byte lane.
#define VALIDATEQUODLET_LANE \
  ' ', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, '\t', '\n', '\v', '\f', '\r', 0xFF, 0xFF
alignas(64) const unsigned char kSpaceTable[64] = {VALIDATEQUODLET_LANE, VALIDATEQUODLET_LANE,
                                                   VALIDATEQUODLET_LANE, VALIDATEQUODLET_LANE};
#undef VALIDATEQUODLET_LANE

constexpr std::size_t kGroupSize = avx512bw_group_size;

// `bad_of(x)` is nonzero in the lanes whose byte would break the rule as a word start.
template <typename BadOf>
bool any_hit(const unsigned char* group, __m512i table, BadOf bad_of) {
  __m512i hits = _mm512_setzero_si512();
  for (std::size_t i = 0; i < kGroupSize; i += 64) {
    const __m512i before = _mm512_loadu_si512(group + i - 1);
    const __mmask64 after_space =
        _mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(table, before), before);
    // OR under a byte mask, as a masked unsigned max: only nonzero-ness counts.
    hits = _mm512_mask_max_epu8(hits, after_space, hits, bad_of(_mm512_loadu_si512(group + i)));
  }
  return _mm512_test_epi8_mask(hits, hits) != 0;
}

}  // namespace

std::size_t avx512bw(const unsigned char* block, std::size_t size, bool after_space, Rule rule) {
  const __m512i table = _mm512_load_si512(kSpaceTable);
  const __m512i case_bit = _mm512_set1_epi8(0x20);
  if (is_letter_rule(rule)) {
    const __m512i letter = _mm512_set1_epi8(static_cast<char>(rule.letter));
    auto bad_of = [&](__m512i x) {
      const __m512i not_space = _mm512_xor_si512(_mm512_shuffle_epi8(table, x), x);
      // (x | case_bit) ^ letter in one ternary-logic operation.
      const __m512i not_letter = _mm512_ternarylogic_epi32(x, case_bit, letter, 0x56);
      return _mm512_min_epu8(not_space, not_letter);
    };
    return scan_in_groups<kGroupSize>(block, size, after_space, rule, [&](const unsigned char* g) {
      return any_hit(g, table, bad_of);
    });
  }
  const __m512i a = _mm512_set1_epi8('a'), letters = _mm512_set1_epi8(26);
  auto bad_of = [&](__m512i x) {
    return _mm512_subs_epu8(letters, _mm512_sub_epi8(_mm512_or_si512(x, case_bit), a));
  };
  return scan_in_groups<kGroupSize>(block, size, after_space, rule, [&](const unsigned char* g) {
    return any_hit(g, table, bad_of);
  });
}

}  // namespace VALIDATEQUODLET_KERNELS

VALIDATEQUODLET_TARGET_END
#endif  // VALIDATEQUODLET_X86_KERNELS
