// SPDX-License-Identifier: MIT
// The reference loops.
#include "bytes.h"

namespace validatequodlet {

// A byte starts a word when it is not whitespace and the byte before it was.
std::size_t scan_byte_by_byte(const unsigned char* block, std::size_t size, bool after_space,
                              Rule rule) {
  unsigned follows_space = after_space;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned space = is_space(block[i]);
    // One test per byte, on a value computed without branches.
    if ((follows_space & ~space & unsigned{breaks_rule(rule, block[i])}) != 0) return i;
    follows_space = space;
  }
  return size;
}

std::size_t word_length_byte_by_byte(const unsigned char* bytes, std::size_t size) {
  std::size_t length = 0;
  while (length < size && !is_space(bytes[length])) ++length;
  return length;
}

}  // namespace validatequodlet
