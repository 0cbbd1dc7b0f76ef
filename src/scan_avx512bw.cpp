// The AVX-512BW kernel: a whole 64-byte chunk per step, compares straight into 64-bit masks.
// Whitespace by the same one-shuffle table as the AVX2 kernel.
#include <immintrin.h>

#include "scan_kernels.h"

namespace validatequodlet::kernels {
namespace {
#include "scan_chunks.h"

// Index 0 holds ' ' (0x20), 9..13 hold themselves, once for each 16-byte lane.
#define VALIDATEQUODLET_LANE \
  ' ', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, '\t', '\n', '\v', '\f', '\r', 0xFF, 0xFF
alignas(64) const unsigned char kSpaceTable[64] = {VALIDATEQUODLET_LANE, VALIDATEQUODLET_LANE,
                                                   VALIDATEQUODLET_LANE, VALIDATEQUODLET_LANE};
#undef VALIDATEQUODLET_LANE

}  // namespace

std::size_t avx512bw(const unsigned char* block, std::size_t size, bool after_space, Rule rule) {
  const __m512i table = _mm512_load_si512(kSpaceTable);
  const __m512i case_bit = _mm512_set1_epi8(0x20);
  auto space_of = [&](__m512i x) {
    return _mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(table, x), x);
  };
  if (rule.letter != 0) {
    const __m512i letter = _mm512_set1_epi8(static_cast<char>(rule.letter));
    return find_in_chunks(block, size, after_space, rule, [&](const unsigned char* c) {
      const __m512i x = _mm512_loadu_si512(c);
      return ChunkMasks{space_of(x), _mm512_cmpneq_epi8_mask(_mm512_or_si512(x, case_bit), letter)};
    });
  }
  const __m512i a = _mm512_set1_epi8('a'), last = _mm512_set1_epi8(25);
  return find_in_chunks(block, size, after_space, rule, [&](const unsigned char* c) {
    const __m512i x = _mm512_loadu_si512(c);
    const __m512i from_a = _mm512_sub_epi8(_mm512_or_si512(x, case_bit), a);
    return ChunkMasks{space_of(x), _mm512_cmple_epu8_mask(from_a, last)};
  });
}

}  // namespace validatequodlet::kernels
