// SPDX-License-Identifier: MIT
// The NEON kernel for aarch64, where NEON is always there: chunks of 16 bytes in groups of 8
// (groups.h), all tests in vector registers, each chunk's hits OR-ed over the group and tested
// once. Whitespace in one table lookup, as in the x86
// kernels: the six whitespace bytes have distinct low nibbles, so with T[0] = ' ', T[9..13] =
// 9..13 and 0 elsewhere, T[b & 15] == b exactly for them. Each vector's whitespace mask is
// computed once: the mask of the bytes before it is that mask shifted in from the previous
// vector with EXT, so only a group's first chunk loads the byte before it separately.
//   letter rule:    hit = space(before) & ~(space(x) | (x | 0x20) == letter)
//   no-letter rule: hit = space(before) & ((x | 0x20) - 'a' < 26)   (a letter is never space)
#include "kernels.h"

#if VALIDATEQUODLET_NEON_KERNEL
#include <cstring>  // std::memcpy

#if defined(VALIDATEQUODLET_SIMDE)
#include "simde_neon.h"  // the tests' second build, over SIMDe
#else
#include <arm_neon.h>
#endif

namespace VALIDATEQUODLET_KERNELS_NAMESPACE {
namespace {
#include "groups.h"
#include "word_end.h"

constexpr std::size_t kGroupSize = 128;

// Unlike x86's shuffle, the lookup has no high-bit rule that keeps bytes >= 0x80 from matching,
// so the unused entries hold 0: T[i] == b with b & 15 == i cannot hold for i != 0. (With 0xFF
// there, the byte 0xFF would pass for whitespace.)
alignas(16) const unsigned char kSpaceTable[16] = {' ', 0,    0,    0,    0,    0,    0, 0,
                                                   0,   '\t', '\n', '\v', '\f', '\r', 0, 0};

uint8x16_t space_of(uint8x16_t x, uint8x16_t table, uint8x16_t low_nibble) {
  return vceqq_u8(vqtbl1q_u8(table, vandq_u8(x, low_nibble)), x);
}

// `hits_of(space_before, space, x)`: chunk x's hits, exactly, the bad bytes of x that follow
// whitespace (`space`: x's own whitespace, which the rule's test may use).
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
  const bool any = vmaxvq_u32(vreinterpretq_u32_u8(hits)) != 0;
  VALIDATEQUODLET_MCA_END("neon 128");
  return any;
}

std::size_t scan(const unsigned char* block, std::size_t size, bool after_space, Rule rule) {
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

// The word-end finder's view of NEON (word_end.h). NEON has no byte mask move: narrowing each
// 16-bit lane by 4 bits gives a 64-bit mask with 4 bits a byte. Nor a masked load: a partial
// chunk's lanes are copied out first.
struct NeonLanes {
  static constexpr std::size_t kWidth = 16;
  static constexpr std::size_t kStepChunks = 8;
  static constexpr unsigned kBitsPerLane = 4;
  using Vector = uint8x16_t;
  static Vector load(const unsigned char* chunk) { return vld1q_u8(chunk); }
  static Vector load_lanes(const unsigned char* chunk, std::size_t first, std::size_t end) {
    alignas(16) unsigned char lanes[16] = {};
    std::memcpy(lanes + first, chunk + first, end - first);
    return vld1q_u8(lanes);
  }
  static std::uint64_t space_mask(Vector x) {
    const uint8x16_t spaces = space_of(x, vld1q_u8(kSpaceTable), vdupq_n_u8(15));
    return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(spaces), 4)), 0);
  }
  static Vector min(Vector a, Vector b) { return vminq_u8(a, b); }
  static bool any_at_most_0x20(Vector x) { return vminvq_u8(x) <= 0x20; }
};

}  // namespace

const ScanKernel neon = {VALIDATEQUODLET_KERNEL_NAME("neon"), VALIDATEQUODLET_KERNEL_NEEDS(0),
                         kGroupSize, scan, WordEnd<NeonLanes>::length};

}  // namespace VALIDATEQUODLET_KERNELS_NAMESPACE

#endif  // VALIDATEQUODLET_NEON_KERNEL
