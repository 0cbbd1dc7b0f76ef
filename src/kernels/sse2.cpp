// SPDX-License-Identifier: MIT
// The kernel for every x86-64 CPU: chunks of 16 bytes in groups of 8 (groups.h). SSE2 has no byte
// shuffle, so whitespace is tested as (byte == ' ') or (byte - 9 <= 4, unsigned).
#include "kernels.h"

#if VALIDATEQUODLET_SSE2_KERNEL
#include <cstring>  // std::memcpy

#if defined(VALIDATEQUODLET_SIMDE)
#include "simde_x86.h"  // the tests' second build, over SIMDe
#else
#include <emmintrin.h>
#endif

namespace VALIDATEQUODLET_KERNELS_NAMESPACE {
namespace {
#include "groups.h"
#include "word_end.h"

constexpr std::size_t kGroupSize = 128;

// Unsigned a <= b per byte, as a compare mask.
__m128i less_or_equal(__m128i a, __m128i b) { return _mm_cmpeq_epi8(_mm_min_epu8(a, b), a); }

__m128i space_of(__m128i x) {
  const __m128i control = less_or_equal(_mm_sub_epi8(x, _mm_set1_epi8(9)), _mm_set1_epi8(4));
  return _mm_or_si128(control, _mm_cmpeq_epi8(x, _mm_set1_epi8(' ')));
}

// `hits_of(after_space, x)`: chunk x's hits, exactly, the bad bytes of x that follow
// whitespace.
template <typename HitsOf>
bool any_hit(const unsigned char* group, HitsOf hits_of) {
  VALIDATEQUODLET_MCA_BEGIN("sse2 128");
  __m128i hits = _mm_setzero_si128();
  for (std::size_t i = 0; i < kGroupSize; i += 16) {
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group + i - 1));
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group + i));
    hits = _mm_or_si128(hits, hits_of(space_of(before), x));
  }
  const bool any = _mm_movemask_epi8(_mm_cmpeq_epi8(hits, _mm_setzero_si128())) != 0xFFFF;
  VALIDATEQUODLET_MCA_END("sse2 128");
  return any;
}

std::size_t scan(const unsigned char* block, std::size_t size, bool after_space, Rule rule) {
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

// The word-end finder's view of SSE2 (word_end.h). SSE2 has no masked load: a partial chunk's
// lanes are copied out first.
struct Sse2Lanes {
  static constexpr std::size_t kWidth = 16;
  static constexpr std::size_t kStepChunks = 8;
  static constexpr unsigned kBitsPerLane = 1;
  using Vector = __m128i;
  static Vector load(const unsigned char* chunk) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(chunk));
  }
  static Vector load_lanes(const unsigned char* chunk, std::size_t first, std::size_t end) {
    alignas(16) unsigned char lanes[16] = {};
    std::memcpy(lanes + first, chunk + first, end - first);
    return load(lanes);
  }
  static std::uint64_t space_mask(Vector x) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(space_of(x)));
  }
  static Vector min(Vector a, Vector b) { return _mm_min_epu8(a, b); }
  static bool any_at_most_0x20(Vector x) {
    return _mm_movemask_epi8(less_or_equal(x, _mm_set1_epi8(0x20))) != 0;
  }
};

}  // namespace

const ScanKernel sse2 = {VALIDATEQUODLET_KERNEL_NAME("sse2"), VALIDATEQUODLET_KERNEL_NEEDS(0),
                         kGroupSize, scan, WordEnd<Sse2Lanes>::length};

}  // namespace VALIDATEQUODLET_KERNELS_NAMESPACE

#endif  // VALIDATEQUODLET_SSE2_KERNEL
