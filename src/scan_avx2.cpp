// The AVX2 kernel: 32 bytes a step. Whitespace in one shuffle: the six whitespace bytes have
// distinct low nibbles, so a 16-entry table T with T[b & 15] == b for them (and no other byte
// matching; the shuffle gives 0 for bytes >= 0x80) classifies a whole vector.
#include <immintrin.h>

#include "scan_kernels.h"

namespace validatequodlet::kernels {
namespace {
#include "scan_chunks.h"

__m256i space_of(__m256i x) {
  // Index 0 holds ' ' (0x20), 9..13 hold themselves; 0xFF matches nothing the shuffle can give.
  const __m256i table = _mm256_setr_epi8(                                         //
      ' ', -1, -1, -1, -1, -1, -1, -1, -1, '\t', '\n', '\v', '\f', '\r', -1, -1,  //
      ' ', -1, -1, -1, -1, -1, -1, -1, -1, '\t', '\n', '\v', '\f', '\r', -1, -1);
  return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, x), x);
}

std::uint64_t bits(__m256i low, __m256i high) {
  return std::uint64_t(unsigned(_mm256_movemask_epi8(low))) |
         std::uint64_t(unsigned(_mm256_movemask_epi8(high))) << 32;
}

template <typename BadOf>
ChunkMasks masks_of(const unsigned char* chunk, BadOf bad_of) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chunk));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chunk + 32));
  return {bits(space_of(low), space_of(high)), bad_of(low, high)};
}

}  // namespace

std::size_t avx2(const unsigned char* block, std::size_t size, bool after_space, Rule rule) {
  const __m256i case_bit = _mm256_set1_epi8(0x20);
  if (rule.letter != 0) {
    const __m256i letter = _mm256_set1_epi8(static_cast<char>(rule.letter));
    auto bad_of = [&](__m256i low, __m256i high) {
      return ~bits(_mm256_cmpeq_epi8(_mm256_or_si256(low, case_bit), letter),
                   _mm256_cmpeq_epi8(_mm256_or_si256(high, case_bit), letter));
    };
    return find_in_chunks(block, size, after_space, rule,
                          [&](const unsigned char* c) { return masks_of(c, bad_of); });
  }
  const __m256i a = _mm256_set1_epi8('a'), last = _mm256_set1_epi8(25);
  auto is_letter = [&](__m256i x) {
    const __m256i from_a = _mm256_sub_epi8(_mm256_or_si256(x, case_bit), a);
    return _mm256_cmpeq_epi8(_mm256_min_epu8(from_a, last), from_a);
  };
  auto bad_of = [&](__m256i low, __m256i high) { return bits(is_letter(low), is_letter(high)); };
  return find_in_chunks(block, size, after_space, rule,
                        [&](const unsigned char* c) { return masks_of(c, bad_of); });
}

}  // namespace validatequodlet::kernels
