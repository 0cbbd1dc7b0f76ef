// SPDX-License-Identifier: MIT
// The NEON kernel for aarch64, where NEON is always there: 16 bytes a step, all tests in vector
// registers, OR-ed over a group and tested once. Whitespace in one table lookup, as in the x86
// kernels: the six whitespace bytes have distinct low nibbles, so with T[0] = ' ', T[9..13] =
// 9..13 and 0 elsewhere, T[b & 15] == b exactly for them. Each vector's whitespace mask is
// computed once: the mask of the bytes before it is that mask shifted in from the previous
// vector with EXT, so only a group's first vector loads the byte before it separately.
//   letter rule:    hit = space(before) & ~(space(x) | (x | 0x20) == letter)
//   no-letter rule: hit = space(before) & ((x | 0x20) - 'a' < 26)   (a letter is never space)
#include "kernels.h"

#if VALIDATEQUODLET_NEON_KERNEL
#if defined(VALIDATEQUODLET_SIMDE)
#include "simde_neon.h"  // the tests' second build, over SIMDe
#else
#include <arm_neon.h>
#endif

namespace VALIDATEQUODLET_KERNELS {
namespace {
#include "groups.h"

constexpr std::size_t kGroupSize = neon_group_size;

// Unlike x86's shuffle, the lookup has no high-bit rule that keeps bytes >= 0x80 from matching,
// so the unused entries hold 0: T[i] == b with b & 15 == i cannot hold for i != 0. (With 0xFF
// there, the byte 0xFF would pass for whitespace.)
alignas(16) const unsigned char kSpaceTable[16] = {' ', 0,    0,    0,    0,    0,    0, 0,
                                                   0,   '\t', '\n', '\v', '\f', '\r', 0, 0};

uint8x16_t space_of(uint8x16_t x, uint8x16_t table, uint8x16_t low_nibble) {
  return vceqq_u8(vqtbl1q_u8(table, vandq_u8(x, low_nibble)), x);
}

// `hits_of(space_before, space, x)` keeps the bytes of x that follow whitespace and would break
// the rule as a word start.
template <typename HitsOf>
bool any_hit(const unsigned char* group, uint8x16_t table, HitsOf hits_of) {
  VALIDATEQUODLET_MCA_BEGIN("neon 128");
  const uint8x16_t low_nibble = vdupq_n_u8(15);
  // Only group[-1] may be read before the group. Its mask lands in lane 0; rotated into lane 15,
  // it is all EXT takes from the vector before the first.
  const uint8x16_t space_from_one_back = space_of(vld1q_u8(group - 1), table, low_nibble);
  uint8x16_t previous_space = vextq_u8(space_from_one_back, space_from_one_back, 1);
  uint8x16_t hits = vdupq_n_u8(0);
  for (std::size_t i = 0; i < kGroupSize; i += 16) {
    const uint8x16_t x = vld1q_u8(group + i);
    const uint8x16_t space = space_of(x, table, low_nibble);
    const uint8x16_t space_before = vextq_u8(previous_space, space, 15);
    hits = vorrq_u8(hits, hits_of(space_before, space, x));
    previous_space = space;
  }
  VALIDATEQUODLET_MCA_END("neon 128");
  return vmaxvq_u32(vreinterpretq_u32_u8(hits)) != 0;
}

}  // namespace

std::size_t neon(const unsigned char* block, std::size_t size, bool after_space, Rule rule) {
  const uint8x16_t table = vld1q_u8(kSpaceTable);
  const uint8x16_t case_bit = vdupq_n_u8(0x20);
  if (is_letter_rule(rule)) {
    const uint8x16_t letter = vdupq_n_u8(rule.letter);
    auto hits_of = [&](uint8x16_t space_before, uint8x16_t space, uint8x16_t x) {
      const uint8x16_t allowed = vorrq_u8(space, vceqq_u8(vorrq_u8(x, case_bit), letter));
      return vbicq_u8(space_before, allowed);
    };
    return scan_in_groups<kGroupSize>(block, size, after_space, rule, [&](const unsigned char* g) {
      return any_hit(g, table, hits_of);
    });
  }
  const uint8x16_t a = vdupq_n_u8('a'), letters = vdupq_n_u8(26);
  auto hits_of = [&](uint8x16_t space_before, uint8x16_t, uint8x16_t x) {
    return vandq_u8(space_before, vcltq_u8(vsubq_u8(vorrq_u8(x, case_bit), a), letters));
  };
  return scan_in_groups<kGroupSize>(block, size, after_space, rule, [&](const unsigned char* g) {
    return any_hit(g, table, hits_of);
  });
}

}  // namespace VALIDATEQUODLET_KERNELS

#endif  // VALIDATEQUODLET_NEON_KERNEL
