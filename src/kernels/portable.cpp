// SPDX-License-Identifier: MIT
// The kernel for any CPU: chunks of 8 bytes in a 64-bit word (SIMD within a register), in
// groups of 8 (groups.h).
// Each byte's verdict lands in its lane's high bit; every test below is exact per lane, with
// no carry from one lane into the next, so byte order does not matter.
#include <cstring>  // std::memcpy

#include "kernels.h"

namespace VALIDATEQUODLET_KERNELS_NAMESPACE {
namespace {
#include "groups.h"

constexpr std::size_t kGroupSize = 64;
constexpr std::uint64_t kLanes = 0x0101010101010101;  // times a byte: that byte in every lane
constexpr std::uint64_t kHigh = 0x80 * kLanes;
constexpr std::uint64_t kLow = 0x7F * kLanes;

std::uint64_t load(const unsigned char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// High bit set in the lanes whose byte is not zero.
std::uint64_t nonzero(std::uint64_t x) { return (((x & kLow) + kLow) | x) & kHigh; }

// High bit set in the lanes whose byte lies in [first, last], both below 0x80. The sums stay
// below 0x100 in each lane because the lane's own high bit is masked off first.
std::uint64_t in_range(std::uint64_t x, unsigned first, unsigned last) {
  const std::uint64_t low = x & kLow;
  const std::uint64_t at_least_first = low + (0x80 - first) * kLanes;
  const std::uint64_t above_last = low + (0x7F - last) * kLanes;
  return at_least_first & ~above_last & ~x & kHigh;
}

std::uint64_t space_of(std::uint64_t x) {
  return (in_range(x, '\t', '\r') | (~nonzero(x ^ (' ' * kLanes)) & kHigh));
}

// `hits_of(before, x)`: chunk x's hits, exactly, in each lane's high bit.
template <typename HitsOf>
bool any_hit(const unsigned char* group, HitsOf hits_of) {
  VALIDATEQUODLET_MCA_BEGIN("portable 64");
  std::uint64_t hits = 0;
  for (std::size_t i = 0; i < kGroupSize; i += 8) {
    hits |= hits_of(load(group + i - 1), load(group + i));
  }
  VALIDATEQUODLET_MCA_END("portable 64");
  return hits != 0;
}

std::size_t scan(const unsigned char* block, std::size_t size, bool after_space, Rule rule) {
  if (is_letter_rule(rule)) {
    const std::uint64_t letter = rule.letter * kLanes;
    auto hits_of = [&](std::uint64_t before, std::uint64_t x) {
      return space_of(before) & ~space_of(x) & nonzero((x | (0x20 * kLanes)) ^ letter);
    };
    return scan_in_groups<kGroupSize>(block, size, after_space, rule,
                                      [&](const unsigned char* g) { return any_hit(g, hits_of); });
  }
  auto hits_of = [](std::uint64_t before, std::uint64_t x) {
    return space_of(before) & ~space_of(x) & in_range(x | (0x20 * kLanes), 'a', 'z');
  };
  return scan_in_groups<kGroupSize>(block, size, after_space, rule,
                                    [&](const unsigned char* g) { return any_hit(g, hits_of); });
}

}  // namespace

const ScanKernel portable = {"portable", CpuFeatures{}, kGroupSize, scan, word_length_byte_by_byte};

}  // namespace VALIDATEQUODLET_KERNELS_NAMESPACE
