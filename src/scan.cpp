// SPDX-License-Identifier: MIT
#include "scan.h"

#include "scan_kernels.h"

namespace validatequodlet {

// A byte starts a word when it is not whitespace and the byte before it was.
std::size_t reference_find_offending_word(const unsigned char* block, std::size_t size,
                                          bool after_space, Rule rule) {
  unsigned follows_space = after_space;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned space = is_space(block[i]);
    // One test per byte, on a value computed without branches.
    if ((follows_space & ~space & unsigned{breaks_rule(rule, block[i])}) != 0) return i;
    follows_space = space;
  }
  return size;
}

namespace {

// Filled on first use. The program is single-threaded, and a plain table needs neither the heap
// nor the C++ runtime's guarded initialisation.
ScanKernel kernel_table[4];  // at most avx512bw, avx2, sse2 and portable
std::size_t kernel_count = 0;

void add_kernel(const char* name, FindOffendingWord* find) {
  kernel_table[kernel_count++] = {name, find};
}

}  // namespace

std::span<const ScanKernel> supported_kernels() {
  if (kernel_count == 0) {
#if VALIDATEQUODLET_X86_KERNELS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw")) add_kernel("avx512bw", kernels::avx512bw);
    if (__builtin_cpu_supports("avx2")) add_kernel("avx2", kernels::avx2);
    add_kernel("sse2", kernels::sse2);
#endif
#if VALIDATEQUODLET_NEON_KERNEL
    add_kernel("neon", kernels::neon);
#endif
    add_kernel("portable", kernels::portable);
  }
  return {kernel_table, kernel_count};
}

std::size_t find_offending_word(std::span<const unsigned char> block, bool after_space, Rule rule) {
  return supported_kernels().front().find(block.data(), block.size(), after_space, rule);
}

std::size_t word_length(std::span<const unsigned char> bytes) {
  std::size_t length = 0;
  while (length < bytes.size() && !is_space(bytes[length])) ++length;
  return length;
}

}  // namespace validatequodlet
