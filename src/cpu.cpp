// SPDX-License-Identifier: MIT
// Decoding CPUID's answers and feature bits; running CPUID and XGETBV on this CPU.
#include "cpu.h"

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
  constexpr const char* kNames[CpuFeatures::kCount] = {"avx2",    "bmi1",     "bmi2",
                                                       "avx512f", "avx512bw", "avx512vbmi"};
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
  return features;
}

CpuidReport report_from(const CpuidSource& cpu) {
  CpuidReport report{};
  const CpuidRegisters leaf0 = cpu.cpuid(0, 0);
  report.max_leaf = leaf0.eax;
  // The vendor's name is ebx, edx, ecx in that order, each register's low byte first.
  const std::uint32_t name[] = {leaf0.ebx, leaf0.edx, leaf0.ecx};
  for (int i = 0; i < 12; ++i) report.vendor[i] = static_cast<char>(name[i / 4] >> (i % 4 * 8));
  if (report.max_leaf >= 1) {
    const CpuidRegisters leaf1 = cpu.cpuid(1, 0);
    report.signature = leaf1.eax;
    report.features_ecx = leaf1.ecx;
  }
  if (report.max_leaf >= 7) {
    const CpuidRegisters leaf7 = cpu.cpuid(7, 0);
    report.leaf7_ebx = leaf7.ebx;
    report.leaf7_ecx = leaf7.ecx;
  }
  if (bit(report.features_ecx, 27)) report.xcr0 = cpu.xgetbv(0);  // OSXSAVE
  return report;
}

#if defined(__x86_64__) || defined(__i386__)
namespace {

CpuidRegisters cpuid_instruction(std::uint32_t leaf, std::uint32_t subleaf) {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  __cpuid_count(leaf, subleaf, eax, ebx, ecx, edx);
  return {eax, ebx, ecx, edx};
}

std::uint64_t xgetbv_instruction(std::uint32_t xcr) {
  unsigned low = 0, high = 0;
  // xgetbv by its encoding, which every assembler takes.
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(xcr));
  return (std::uint64_t{high} << 32) | low;
}

}  // namespace

CpuidReport read_cpu() { return report_from({cpuid_instruction, xgetbv_instruction}); }
#else
CpuidReport read_cpu() { return CpuidReport{}; }
#endif

}  // namespace validatequodlet
