// The AVX-512BW kernel: 64 bytes a step, compares straight into masks, each compare masked by
// the one before so that the three tests chain without extra mask operations. Whitespace in
// one shuffle: the six whitespace bytes have distinct low nibbles, so a 16-entry table T with
// T[b & 15] == b for them (and no other byte matching; the shuffle gives 0 for bytes >= 0x80)
// classifies a whole vector.
#include <immintrin.h>

#include "scan_kernels.h"

namespace validatequodlet::kernels {
namespace {
#include "scan_groups.h"

// Index 0 holds ' ' (0x20), 9..13 hold themselves, once for each 16-byte lane.
#define VALIDATEQUODLET_LANE \
  ' ', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, '\t', '\n', '\v', '\f', '\r', 0xFF, 0xFF
alignas(64) const unsigned char kSpaceTable[64] = {VALIDATEQUODLET_LANE, VALIDATEQUODLET_LANE,
                                                   VALIDATEQUODLET_LANE, VALIDATEQUODLET_LANE};
#undef VALIDATEQUODLET_LANE

constexpr std::size_t kGroupSize = 256;

// `bad_if(starts, x)` keeps those word starts whose byte breaks the rule.
template <typename BadIf>
bool any_hit(const unsigned char* group, __m512i table, BadIf bad_if) {
  __mmask64 hits = 0;
  for (std::size_t i = 0; i < kGroupSize; i += 64) {
    const __m512i before = _mm512_loadu_si512(group + i - 1);
    const __m512i x = _mm512_loadu_si512(group + i);
    const __mmask64 after_space =
        _mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(table, before), before);
    const __mmask64 starts =
        _mm512_mask_cmpneq_epi8_mask(after_space, _mm512_shuffle_epi8(table, x), x);
    hits |= bad_if(starts, x);
  }
  return hits != 0;
}

}  // namespace

std::size_t avx512bw(const unsigned char* block, std::size_t size, bool after_space, Rule rule) {
  const __m512i table = _mm512_load_si512(kSpaceTable);
  const __m512i case_bit = _mm512_set1_epi8(0x20);
  if (rule.letter != 0) {
    const __m512i letter = _mm512_set1_epi8(static_cast<char>(rule.letter));
    auto bad_if = [&](__mmask64 starts, __m512i x) {
      return _mm512_mask_cmpneq_epi8_mask(starts, _mm512_or_si512(x, case_bit), letter);
    };
    return find_in_groups<kGroupSize>(block, size, after_space, rule, [&](const unsigned char* g) {
      return any_hit(g, table, bad_if);
    });
  }
  const __m512i a = _mm512_set1_epi8('a'), last = _mm512_set1_epi8(25);
  auto bad_if = [&](__mmask64 starts, __m512i x) {
    const __m512i from_a = _mm512_sub_epi8(_mm512_or_si512(x, case_bit), a);
    return _mm512_mask_cmple_epu8_mask(starts, from_a, last);
  };
  return find_in_groups<kGroupSize>(block, size, after_space, rule, [&](const unsigned char* g) {
    return any_hit(g, table, bad_if);
  });
}

}  // namespace validatequodlet::kernels
