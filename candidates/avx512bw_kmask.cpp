// SPDX-License-Identifier: MIT
// A candidate for CPUs with AVX-512BW but not VBMI (Skylake-SP, Cascade Lake): the avx512bw
// kernel (src/kernels/avx512.h) with a filter that tests the byte before into a mask register,
// with fewer vector operations per 64 bytes, one of them on port 5 only. Chosen by no plan until
// measured on such a CPU (bench/measure_cpu.sh runs it beside avx512bw).
#include "candidates.h"

#if VALIDATEQUODLET_AVX512BW_KERNEL
#if defined(VALIDATEQUODLET_SIMDE)
#include "simde_x86.h"  // the tests' second build, over SIMDe
#else
#include <immintrin.h>
#endif

// Everything below, and only that, is compiled for AVX512BW (and BMI, as avx512bw.cpp says).
VALIDATEQUODLET_TARGET_BEGIN("avx512bw,bmi,bmi2")

namespace VALIDATEQUODLET_KERNELS_NAMESPACE {
namespace {
#include "kernels/avx512.h"
#include "kernels/word_end.h"

// avx512.h's rules with the byte before tested into a mask register instead: the lanes whose
// byte before may be whitespace (<= 0x20) come from one compare, and the operation that makes
// the bad lanes' values zeroes the others. Per 64 bytes that is 5.5 vector operations under a
// letter rule (6.5 in avx512bw) and 4.5 under the no-letter rule (5), one of them the compare
// into a mask, which runs on port 5 only: a win where 512-bit work has two ports (Skylake-SP),
// to be measured there.
inline std::uint64_t may_follow_space(Vector before) { return W::at_most(before, W::set1(0x20)); }

struct NoLetterMaskTest : NoLetterTest {
  // 26 - ((x | 0x20) - 'a'), saturating, is not 0 exactly where x is a letter.
  Vector hits_of(Vector before, Vector x) const {
    return _mm512_maskz_subs_epu8(may_follow_space(before), letters,
                                  W::sub(W::bit_or(x, case_bit), a));
  }
  Vector fold_pair(Vector flagged, Vector before0, Vector x0, Vector before1, Vector x1) const {
    return ternary_logic<kA | kB | kC>(flagged, hits_of(before0, x0), hits_of(before1, x1));
  }
  bool any(Vector flagged) const { return W::nonzero(flagged) != 0; }
};

struct LetterMaskTest : LetterShuffleTest {
  using LetterShuffleTest::LetterShuffleTest;
  Vector hits_of(Vector before, Vector x) const {
    return _mm512_maskz_min_epu8(may_follow_space(before), not_space(x), not_letter(x));
  }
  Vector fold_pair(Vector flagged, Vector before0, Vector x0, Vector before1, Vector x1) const {
    return ternary_logic<kA | kB | kC>(flagged, hits_of(before0, x0), hits_of(before1, x1));
  }
};

std::size_t scan(const unsigned char* block, std::size_t size, bool after_space, Rule rule) {
  if (!is_letter_rule(rule)) return scan_with(block, size, after_space, NoLetterMaskTest{});
  return scan_with(block, size, after_space, LetterMaskTest(rule.letter));
}

}  // namespace

const ScanKernel avx512bw_kmask = {
    VALIDATEQUODLET_KERNEL_NAME("avx512bw_kmask"),
    VALIDATEQUODLET_KERNEL_NEEDS(CpuFeatures::kAvx512f | CpuFeatures::kAvx512bw |
                                 CpuFeatures::kBmi1 | CpuFeatures::kBmi2),
    kGroup, scan, WordEnd<Avx512Lanes>::length};

}  // namespace VALIDATEQUODLET_KERNELS_NAMESPACE

VALIDATEQUODLET_TARGET_END
#endif  // VALIDATEQUODLET_AVX512BW_KERNEL
