// SPDX-License-Identifier: MIT
// Decoding CPUID's feature bits, and reading CPUID and XGETBV on this CPU.
#include "cpu.h"

#include <cstring>  // std::memcpy

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>  // __cpuid_count: the instruction itself, inline
#endif

namespace validatequodlet {
namespace {

constexpr bool bit(std::uint64_t value, int index) { return (value >> index) & 1; }

// XCR0's state components: x87 (bit 0) SSE (1) AVX (2) opmask (5) ZMM_Hi256 (6) Hi16_ZMM (7).
constexpr std::uint64_t kAvxState = 0x06;
constexpr std::uint64_t kAvx512State = 0xE6;

}  // namespace

const char* feature_name(int index) {
  constexpr const char* kNames[CpuFeatures::kCount] = {
      "avx2", "bmi1", "bmi2", "avx512f", "avx512bw", "avx512vbmi", "avx512vl"};
  return index >= 0 && index < CpuFeatures::kCount ? kNames[index] : "";
}

CpuFeatures usable_features(const CpuidReport& cpu) {
  CpuFeatures features;
  if (cpu.max_leaf < 7) return features;               // every feature here is reported in leaf 7
  const bool saves_state = bit(cpu.features_ecx, 27);  // OSXSAVE: XGETBV works, XCR0 is real
  const bool avx_state = saves_state && (cpu.xcr0 & kAvxState) == kAvxState;
  const bool avx512_state = saves_state && (cpu.xcr0 & kAvx512State) == kAvx512State;
  const bool avx = avx_state && bit(cpu.features_ecx, 28);
  const auto add = [&](std::uint32_t feature, bool present) {
    if (present) features.bits |= feature;
  };
  add(CpuFeatures::kAvx2, avx && bit(cpu.leaf7_ebx, 5));
  add(CpuFeatures::kBmi1, bit(cpu.leaf7_ebx, 3));
  add(CpuFeatures::kBmi2, bit(cpu.leaf7_ebx, 8));
  const bool avx512f = avx && avx512_state && bit(cpu.leaf7_ebx, 16);
  add(CpuFeatures::kAvx512f, avx512f);
  add(CpuFeatures::kAvx512bw, avx512f && bit(cpu.leaf7_ebx, 30));
  add(CpuFeatures::kAvx512vbmi, avx512f && bit(cpu.leaf7_ecx, 1));
  add(CpuFeatures::kAvx512vl, avx512f && bit(cpu.leaf7_ebx, 31));
  return features;
}

CpuidReport read_cpu() {
  CpuidReport cpu{};
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  __cpuid_count(0, 0, eax, ebx, ecx, edx);
  cpu.max_leaf = eax;
  std::memcpy(cpu.vendor, &ebx, 4);
  std::memcpy(cpu.vendor + 4, &edx, 4);
  std::memcpy(cpu.vendor + 8, &ecx, 4);
  if (cpu.max_leaf >= 1) {
    __cpuid_count(1, 0, eax, ebx, ecx, edx);
    cpu.signature = eax;
    cpu.features_ecx = ecx;
    cpu.features_edx = edx;
  }
  if (cpu.max_leaf >= 7) {
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    cpu.leaf7_ebx = ebx;
    cpu.leaf7_ecx = ecx;
    cpu.leaf7_edx = edx;
  }
  if (bit(cpu.features_ecx, 27)) {
    unsigned low = 0, high = 0;
    // xgetbv by its encoding, which every assembler takes.
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(0));
    cpu.xcr0 = (std::uint64_t{high} << 32) | low;
  }
#endif
  return cpu;
}

}  // namespace validatequodlet
