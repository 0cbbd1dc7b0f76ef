#include "scan.h"

#include <vector>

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

std::vector<ScanKernel> kernels_for_this_cpu() {
  std::vector<ScanKernel> kernels;
#if VALIDATEQUODLET_X86_KERNELS
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512bw")) kernels.push_back({"avx512bw", kernels::avx512bw});
  if (__builtin_cpu_supports("avx2")) kernels.push_back({"avx2", kernels::avx2});
  kernels.push_back({"sse2", kernels::sse2});
#endif
  kernels.push_back({"portable", kernels::portable});
  return kernels;
}

}  // namespace

std::span<const ScanKernel> supported_kernels() {
  static const std::vector<ScanKernel> kernels = kernels_for_this_cpu();
  return kernels;
}

std::size_t find_offending_word(std::span<const unsigned char> block, bool after_space, Rule rule) {
  static FindOffendingWord* const fastest = supported_kernels().front().find;
  return fastest(block.data(), block.size(), after_space, rule);
}

std::size_t word_length(std::span<const unsigned char> bytes) {
  std::size_t length = 0;
  while (length < bytes.size() && !is_space(bytes[length])) ++length;
  return length;
}

}  // namespace validatequodlet
