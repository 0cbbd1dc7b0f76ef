// SPDX-License-Identifier: MIT
// The AVX2 kernel: chunks of 32 bytes in groups of 8 (groups.h), all tests in vector registers,
// each chunk's hits OR-ed over the group and tested once. Whitespace in one shuffle, as in the
// AVX-512 kernel: T[b & 15] == b exactly for the six whitespace bytes (the shuffle gives 0 for
// bytes >= 0x80).
#include "kernels.h"

#if VALIDATEQUODLET_AVX2_KERNEL
#if defined(VALIDATEQUODLET_SIMDE)
#include "simde_x86.h"  // the tests' second build, over SIMDe
#else
#include <immintrin.h>
#endif

#if defined(VALIDATEQUODLET_SIMDE)
#define VALIDATEQUODLET_IN_REGISTER(value) static_cast<void>(value)
#else
#define VALIDATEQUODLET_IN_REGISTER(value) asm("" : "+x"(value))
#endif

// Everything below, and only that, is compiled for AVX2.
VALIDATEQUODLET_TARGET_BEGIN("avx2")

namespace VALIDATEQUODLET_KERNELS_NAMESPACE {
namespace {
#include "groups.h"
#include "word_end.h"

constexpr std::size_t kGroupSize = 256;

// Index 0 holds ' ' (0x20), 9..13 hold themselves; 0xFF matches nothing the shuffle can give.
__m256i space_table() {
  return _mm256_setr_epi8(                                                        //
      ' ', -1, -1, -1, -1, -1, -1, -1, -1, '\t', '\n', '\v', '\f', '\r', -1, -1,  //
      ' ', -1, -1, -1, -1, -1, -1, -1, -1, '\t', '\n', '\v', '\f', '\r', -1, -1);
}

__m256i space_of(__m256i x, __m256i table) {
  return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, x), x);
}

// A filter, as in the AVX-512 kernel: the byte before counts as whitespace unless it is above
// 0x20 (every whitespace byte is <= 0x20), as the top bit of a saturating add of 0x5F, one
// operation where the exact test takes two; a control byte before a bad one flags its group for
// the reference loop. `hits_of(kept, x)` gives chunk x's hits in each lane's top bit (x is bad
// and `kept`, from the bytes before, has no top bit): set for a hit, or, where kHitsClear,
// clear for it (which saves a negation); folded over the group, one test for all.
template <bool kHitsClear, typename HitsOf>
bool any_hit(const unsigned char* group, HitsOf hits_of) {
  VALIDATEQUODLET_MCA_BEGIN("avx2 256");
  const __m256i kept_bound = _mm256_set1_epi8(0x5F);
  __m256i folded = kHitsClear ? _mm256_set1_epi8(-1) : _mm256_setzero_si256();
  for (std::size_t i = 0; i < kGroupSize; i += 32) {
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group + i - 1));
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group + i));
    const __m256i hits = hits_of(_mm256_adds_epu8(before, kept_bound), x);
    folded = kHitsClear ? _mm256_and_si256(folded, hits) : _mm256_or_si256(folded, hits);
    // Keeps each chunk's work together: otherwise GCC loads every chunk first, runs out of
    // vector registers and loads each byte vector again for each use.
    VALIDATEQUODLET_IN_REGISTER(folded);
  }
  const bool any = _mm256_movemask_epi8(folded) != (kHitsClear ? -1 : 0);
  VALIDATEQUODLET_MCA_END("avx2 256");
  return any;
}

std::size_t scan(const unsigned char* block, std::size_t size, bool after_space, Rule rule) {
  const __m256i case_bit = _mm256_set1_epi8(0x20);
  if (is_letter_rule(rule)) {
    const __m256i table = space_table();
    const __m256i letter = _mm256_set1_epi8(static_cast<char>(rule.letter));
    // Clear where x is neither whitespace nor the letter, and kept is clear.
    auto hits_of = [&](__m256i kept, __m256i x) {
      const __m256i allowed = _mm256_or_si256(
          space_of(x, table), _mm256_cmpeq_epi8(_mm256_or_si256(x, case_bit), letter));
      return _mm256_or_si256(allowed, kept);
    };
    return scan_in_groups<kGroupSize>(block, size, after_space, rule, [&](const unsigned char* g) {
      return any_hit<true>(g, hits_of);
    });
  }
  // (b | 0x20) in a..z, as a signed compare: a..z move to -128..-103. A letter is never
  // whitespace, so the byte's own whitespace test is not needed here.
  const __m256i shift = _mm256_set1_epi8(static_cast<char>(0x80 - 'a'));
  const __m256i limit = _mm256_set1_epi8(-128 + 26);
  auto hits_of = [&](__m256i kept, __m256i x) {
    const __m256i moved = _mm256_add_epi8(_mm256_or_si256(x, case_bit), shift);
    return _mm256_andnot_si256(kept, _mm256_cmpgt_epi8(limit, moved));
  };
  return scan_in_groups<kGroupSize>(block, size, after_space, rule, [&](const unsigned char* g) {
    return any_hit<false>(g, hits_of);
  });
}

// The word-end finder's view of AVX2 (word_end.h). A partial chunk is loaded by 4-byte words,
// the ones that hold a lane of the range: an aligned 4-byte word lies in one page with the
// range's own bytes, so nothing that could fault is read.
struct Avx2Lanes {
  static constexpr std::size_t kWidth = 32;
  static constexpr std::size_t kStepChunks = 8;
  static constexpr unsigned kBitsPerLane = 1;
  using Vector = __m256i;
  static Vector load(const unsigned char* chunk) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(chunk));
  }
  static Vector load_lanes(const unsigned char* chunk, std::size_t first, std::size_t end) {
    const __m256i word_index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const int first_word = static_cast<int>(first / 4), end_word = static_cast<int>((end + 3) / 4);
    const __m256i wanted =
        _mm256_and_si256(_mm256_cmpgt_epi32(word_index, _mm256_set1_epi32(first_word - 1)),
                         _mm256_cmpgt_epi32(_mm256_set1_epi32(end_word), word_index));
    return _mm256_maskload_epi32(reinterpret_cast<const int*>(chunk), wanted);
  }
  static std::uint64_t space_mask(Vector x) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(space_of(x, space_table())));
  }
  static Vector min(Vector a, Vector b) { return _mm256_min_epu8(a, b); }
  static bool any_at_most_0x20(Vector x) {
    // (x min 0x20) == x exactly when x <= 0x20.
    const __m256i bound = _mm256_min_epu8(x, _mm256_set1_epi8(0x20));
    return _mm256_movemask_epi8(_mm256_cmpeq_epi8(bound, x)) != 0;
  }
};

}  // namespace

const ScanKernel avx2 = {VALIDATEQUODLET_KERNEL_NAME("avx2"),
                         VALIDATEQUODLET_KERNEL_NEEDS(CpuFeatures::kAvx2), kGroupSize, scan,
                         WordEnd<Avx2Lanes>::length};

}  // namespace VALIDATEQUODLET_KERNELS_NAMESPACE

VALIDATEQUODLET_TARGET_END
#endif  // VALIDATEQUODLET_AVX2_KERNEL
