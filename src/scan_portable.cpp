// The kernel for any CPU: the shared chunk loop, with each chunk's masks built a byte at a time
// from the same tests the reference loop uses. Written so that compilers can vectorise it.
#include <cstdint>

#include "scan.h"
#include "scan_kernels.h"

namespace validatequodlet::kernels {
namespace {
#include "scan_chunks.h"

template <bool kLetterRule>
ChunkMasks masks_of(const unsigned char* chunk, unsigned char letter) {
  ChunkMasks masks{0, 0};
  for (unsigned i = 0; i < 64; ++i) {
    const unsigned char byte = chunk[i];
    const bool bad = kLetterRule ? (byte | 0x20) != letter : unsigned(byte | 0x20) - 'a' < 26u;
    masks.space |= std::uint64_t{is_space(byte)} << i;
    masks.bad |= std::uint64_t{bad} << i;
  }
  return masks;
}

}  // namespace

std::size_t portable(const unsigned char* block, std::size_t size, bool after_space, Rule rule) {
  if (is_letter_rule(rule)) {
    return find_in_chunks(block, size, after_space, rule,
                          [&](const unsigned char* c) { return masks_of<true>(c, rule.letter); });
  }
  return find_in_chunks(block, size, after_space, rule,
                        [&](const unsigned char* c) { return masks_of<false>(c, 0); });
}

}  // namespace validatequodlet::kernels
