// SPDX-License-Identifier: MIT
// What every part of the word check builds on: the rule a file's words must satisfy, the byte
// classes, and the simple byte-at-a-time loops that every kernel must agree with. No I/O.
#pragma once

#include <cstddef>

namespace validatequodlet {

// What every word of one file must satisfy.
struct Rule {
  // The letter (a..z) every word must begin with, in either case; 0 for the rule that no word
  // may begin with a letter.
  unsigned char letter;
};

constexpr Rule letter_rule(unsigned char letter) { return Rule{letter}; }
constexpr Rule no_letter_rule() { return Rule{0}; }
constexpr bool is_letter_rule(Rule rule) { return rule.letter != 0; }

// Exactly the six bytes the C locale classes as space: \t \n \v \f \r and ' '.
// Written with | rather than || so that byte loops compile without branches.
constexpr bool is_space(unsigned char byte) { return (byte == ' ') | (byte - 0x09u < 5u); }

// ASCII-only case fold: A..Z become a..z, every other byte is left as it is.
constexpr unsigned char fold_case(unsigned char byte) {
  return static_cast<unsigned char>(byte | (unsigned{unsigned{byte} - 'A' < 26u} << 5));
}

constexpr bool is_ascii_letter(unsigned char byte) { return unsigned{fold_case(byte)} - 'a' < 26u; }

constexpr bool breaks_rule(Rule rule, unsigned char first_byte) {
  return is_letter_rule(rule) ? fold_case(first_byte) != rule.letter : is_ascii_letter(first_byte);
}

// The offset in the block of the first word start whose byte breaks `rule`, or `size` if there
// is none. `after_space` tells whether the byte before the block was whitespace (true at the
// start of a file), so that a word carried over from the previous block is not a start.
using ScanFunction = std::size_t(const unsigned char* block, std::size_t size, bool after_space,
                                 Rule rule);

// How many bytes at `bytes` come before the first whitespace byte: `size` if none does.
using WordLengthFunction = std::size_t(const unsigned char* bytes, std::size_t size);

// The references: out of line, so that no kernel file, compiled for a wider instruction set,
// ever holds the copy that other code calls.
ScanFunction scan_byte_by_byte;
WordLengthFunction word_length_byte_by_byte;

}  // namespace validatequodlet
