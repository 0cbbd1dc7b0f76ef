#include "scan.h"

namespace validatequodlet {

// A byte starts a word when it is not whitespace and the byte before it was. Branch-light: the
// only branch taken per byte is the loop's own, until the first offending start.
std::size_t find_offending_word(std::span<const unsigned char> block, bool after_space, Rule rule) {
  for (std::size_t i = 0; i < block.size(); ++i) {
    const unsigned char byte = block[i];
    const bool space = is_space(byte);
    if (after_space & !space & breaks_rule(rule, byte)) return i;
    after_space = space;
  }
  return block.size();
}

std::size_t word_length(std::span<const unsigned char> bytes) {
  std::size_t length = 0;
  while (length < bytes.size() && !is_space(bytes[length])) ++length;
  return length;
}

}  // namespace validatequodlet
