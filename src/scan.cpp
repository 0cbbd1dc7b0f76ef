// SPDX-License-Identifier: MIT
// The reference loops, the table of compiled kernels, the CPU probe and the choice of kernel.
#include "scan.h"

#include "kernels/kernels.h"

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

namespace {

// Widest first: the first one the CPU runs is the one the program uses. A constant table, so
// that choosing needs neither the heap nor the C++ runtime's guarded initialisation.
constexpr ScanKernel kernel_table[] = {
#if VALIDATEQUODLET_X86_KERNELS
    {"avx512vbmi", CpuFeature::avx512vbmi, kernels::avx512vbmi_group_size, kernels::avx512vbmi,
     kernels::avx512bw_word_length},
    {"avx512bw", CpuFeature::avx512bw, kernels::avx512bw_group_size, kernels::avx512bw,
     kernels::avx512bw_word_length},
    {"avx2", CpuFeature::avx2, kernels::avx2_group_size, kernels::avx2, kernels::avx2_word_length},
    {"sse2", CpuFeature::none, kernels::sse2_group_size, kernels::sse2, word_length_byte_by_byte},
#endif
#if VALIDATEQUODLET_NEON_KERNEL
    {"neon", CpuFeature::none, kernels::neon_group_size, kernels::neon, word_length_byte_by_byte},
#endif
    {"portable", CpuFeature::none, kernels::portable_group_size, kernels::portable,
     word_length_byte_by_byte},
};

const ScanKernel* selected = nullptr;  // chosen on first use; the program is single-threaded

}  // namespace

const char* name_of(CpuFeature feature) {
  switch (feature) {
    case CpuFeature::none:
      return "";
    case CpuFeature::avx2:
      return "avx2";
    case CpuFeature::avx512bw:
      return "avx512bw";
    case CpuFeature::avx512vbmi:
      return "avx512vbmi";
  }
  return "";
}

bool cpu_has(CpuFeature feature) {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  switch (feature) {
    case CpuFeature::none:
      return true;
    case CpuFeature::avx2:
      return __builtin_cpu_supports("avx2");
    case CpuFeature::avx512bw:
      return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi") &&
             __builtin_cpu_supports("bmi2");
    case CpuFeature::avx512vbmi:
      return cpu_has(CpuFeature::avx512bw) && __builtin_cpu_supports("avx512vbmi");
  }
  return false;
#else
  return feature == CpuFeature::none;
#endif
}

std::span<const ScanKernel> compiled_kernels() { return kernel_table; }

const ScanKernel& selected_kernel() {
  // The portable kernel needs nothing, so the search always ends.
  for (const ScanKernel* kernel = kernel_table; selected == nullptr; ++kernel) {
    if (cpu_has(kernel->needs)) selected = kernel;
  }
  return *selected;
}

std::size_t find_offending_word(std::span<const unsigned char> block, bool after_space, Rule rule) {
  return selected_kernel().scan(block.data(), block.size(), after_space, rule);
}

std::size_t word_length_byte_by_byte(const unsigned char* bytes, std::size_t size) {
  std::size_t length = 0;
  while (length < size && !is_space(bytes[length])) ++length;
  return length;
}

std::size_t word_length(std::span<const unsigned char> bytes) {
  return selected_kernel().word_length(bytes.data(), bytes.size());
}

}  // namespace validatequodlet
