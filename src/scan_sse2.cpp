// The kernel for every x86-64 CPU: 16 bytes a compare. SSE2 has no byte shuffle, so whitespace
// is tested as (byte == ' ') or (byte - 9 <= 4, unsigned).
#include <emmintrin.h>

#include "scan_kernels.h"

namespace validatequodlet::kernels {
namespace {
#include "scan_chunks.h"

// Unsigned a <= b per byte, as a compare mask.
__m128i less_or_equal(__m128i a, __m128i b) { return _mm_cmpeq_epi8(_mm_min_epu8(a, b), a); }

// Byte i of the 64-byte chunk becomes bit i, so the lowest set bit is the earliest byte. Each part
// is widened to 64 bits before its shift, since shifts of 32 and 48 would overrun an unsigned int.
std::uint64_t bits(__m128i m0, __m128i m1, __m128i m2, __m128i m3) {
  return std::uint64_t(unsigned(_mm_movemask_epi8(m0))) |
         std::uint64_t(unsigned(_mm_movemask_epi8(m1))) << 16 |
         std::uint64_t(unsigned(_mm_movemask_epi8(m2))) << 32 |
         std::uint64_t(unsigned(_mm_movemask_epi8(m3))) << 48;
}

__m128i space_of(__m128i x) {
  // The subtraction wraps, so one unsigned compare checks both ends: 0x0D gives 4 and passes, 0x0E
  // gives 5 and 0x08 gives 0xFF, and both fail.
  const __m128i control = less_or_equal(_mm_sub_epi8(x, _mm_set1_epi8(9)), _mm_set1_epi8(4));
  return _mm_or_si128(control, _mm_cmpeq_epi8(x, _mm_set1_epi8(' ')));
}

template <typename BadOf>
ChunkMasks masks_of(const unsigned char* chunk, BadOf bad_of) {
  __m128i x[4];
  // Unaligned loads, because a chunk may start at any address.
  for (int i = 0; i < 4; ++i) x[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk) + i);
  return {bits(space_of(x[0]), space_of(x[1]), space_of(x[2]), space_of(x[3])),
          bits(bad_of(x[0]), bad_of(x[1]), bad_of(x[2]), bad_of(x[3]))};
}

}  // namespace

std::size_t sse2(const unsigned char* block, std::size_t size, bool after_space, Rule rule) {
  const __m128i case_bit = _mm_set1_epi8(0x20);
  if (rule.letter != 0) {
    const __m128i letter = _mm_set1_epi8(static_cast<char>(rule.letter));
    const __m128i all = _mm_set1_epi8(-1);
    auto bad_of = [&](__m128i x) {
      // SSE2 has no not-equal byte compare, so the equality mask is inverted. Whitespace comes out
      // bad too, but find_in_chunks keeps only word starts.
      return _mm_xor_si128(_mm_cmpeq_epi8(_mm_or_si128(x, case_bit), letter), all);
    };
    return find_in_chunks(block, size, after_space, rule,
                          [&](const unsigned char* c) { return masks_of(c, bad_of); });
  }
  auto bad_of = [&](__m128i x) {
    // 'Z' folds to 'z' and gives 25, a letter; '[' gives 26 and '@' wraps to 0xFF, neither one.
    const __m128i from_a = _mm_sub_epi8(_mm_or_si128(x, case_bit), _mm_set1_epi8('a'));
    return less_or_equal(from_a, _mm_set1_epi8(25));
  };
  return find_in_chunks(block, size, after_space, rule,
                        [&](const unsigned char* c) { return masks_of(c, bad_of); });
}

}  // namespace validatequodlet::kernels
