// SPDX-License-Identifier: MIT
// The word check over bytes in memory: which bytes start words, and whether a word's first byte
// breaks its file's rule. Pure functions, no I/O; the run feeds them one block of a file at a time.
#pragma once

#include <cstddef>
#include <span>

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

// The kernel chosen for this CPU (selected_kernel()).
std::size_t find_offending_word(std::span<const unsigned char> block, bool after_space, Rule rule);

// How many bytes at `bytes` come before the first whitespace byte: `size` if none does.
using WordLengthFunction = std::size_t(const unsigned char* bytes, std::size_t size);

// The same, with the chosen kernel's word-end finder.
std::size_t word_length(std::span<const unsigned char> bytes);

// The simple byte-at-a-time loops: the references every kernel must agree with.
ScanFunction scan_byte_by_byte;
WordLengthFunction word_length_byte_by_byte;

// What a kernel needs of the CPU beyond its architecture's baseline. The AVX-512 kernels are
// also compiled for BMI1 and BMI2, which every CPU with AVX-512BW has, and need them too.
enum class CpuFeature { none, avx2, avx512bw, avx512vbmi };

// The feature's name as the CPU's documentation spells it ("avx2"); "" for none.
const char* name_of(CpuFeature feature);

bool cpu_has(CpuFeature feature);

struct ScanKernel {
  const char* name;
  CpuFeature needs;
  // The bytes one step of its main loop tests: blocks shorter than this, and the bytes around a
  // hit, go through other code, which is what tests must reach.
  std::size_t group_size;
  ScanFunction* scan;
  // The word-end finder that goes with it: a vector one where there is one, else the byte loop.
  WordLengthFunction* word_length;
};

// Every kernel built into the program, widest first, whether this CPU runs it or not. The
// portable kernel is always there, last.
std::span<const ScanKernel> compiled_kernels();

// The first of compiled_kernels() that this CPU runs: the one find_offending_word uses.
const ScanKernel& selected_kernel();

}  // namespace validatequodlet
