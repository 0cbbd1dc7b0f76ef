// SPDX-License-Identifier: MIT
// What the CPU says of itself, as the raw values of the x86 CPUID instruction and of XGETBV, and
// what those values mean to the program: the CPU's family and model, and the
// instruction sets that both the CPU and the operating system let a program use. Everything is a
// function of the instructions' answers, so that it can be tested on CPUs that no machine at hand
// has; read_cpu() alone runs the instructions themselves.
#pragma once

#include <cstdint>

namespace validatequodlet {

// The CPUID words the program reads. All 0 off x86, and 0 for a leaf beyond the CPU's highest.
struct CpuidReport {
  char vendor[13];                     // leaf 0: ebx, edx, ecx, as text ("GenuineIntel")
  std::uint32_t max_leaf;              // leaf 0: eax
  std::uint32_t signature;             // leaf 1: eax (stepping, model, family)
  std::uint32_t features_ecx;          // leaf 1
  std::uint32_t leaf7_ebx, leaf7_ecx;  // leaf 7, subleaf 0
  std::uint64_t xcr0;  // XGETBV(0): the register state the system saves; 0 without OSXSAVE
};

// One answer of CPUID, as the CPU returns it.
struct CpuidRegisters {
  std::uint32_t eax, ebx, ecx, edx;
};

// The two instructions the probe runs, and all that it leaves to the CPU: CPUID for a leaf and
// subleaf, and XGETBV for an extended control register. read_cpu() passes the instructions
// themselves; a test passes a recorded CPU's answers.
struct CpuidSource {
  CpuidRegisters (*cpuid)(std::uint32_t leaf, std::uint32_t subleaf);
  std::uint64_t (*xgetbv)(std::uint32_t xcr);
};

// The report from the answers of `cpu`: leaf 0 first, leaves 1 and 7 only where the highest leaf
// reaches them, and XGETBV only where OSXSAVE says the system lets it run (elsewhere it faults).
CpuidReport report_from(const CpuidSource& cpu);

// Instruction sets a kernel may need beyond its architecture's baseline, as a set of bits.
struct CpuFeatures {
  std::uint32_t bits = 0;

  static constexpr std::uint32_t kAvx2 = 1u << 0;
  static constexpr std::uint32_t kBmi1 = 1u << 1;
  static constexpr std::uint32_t kBmi2 = 1u << 2;
  static constexpr std::uint32_t kAvx512f = 1u << 3;
  static constexpr std::uint32_t kAvx512bw = 1u << 4;
  static constexpr std::uint32_t kAvx512vbmi = 1u << 5;
  static constexpr int kCount = 6;

  constexpr bool includes(CpuFeatures other) const { return (bits & other.bits) == other.bits; }
};

// The name of feature number `index` (0 .. kCount - 1) as the CPU's documentation spells it.
const char* feature_name(int index);

// Family and model as the vendors number them (extended fields folded in): Zen 4 is family
// 0x19, Skylake-SP family 6 model 0x55.
constexpr unsigned cpu_family(const CpuidReport& cpu) {
  const unsigned base = (cpu.signature >> 8) & 0xF;
  return base == 0xF ? base + ((cpu.signature >> 20) & 0xFF) : base;
}

constexpr unsigned cpu_model(const CpuidReport& cpu) {
  const unsigned base = (cpu.signature >> 4) & 0xF;
  const unsigned family = (cpu.signature >> 8) & 0xF;
  return family == 0x6 || family == 0xF ? base | (((cpu.signature >> 16) & 0xF) << 4) : base;
}

// What a program may use: an instruction set counts only if the CPU has it and the system saves
// the registers it uses (AVX-512 code on a system that does not save them would lose its state
// at every context switch, or fault).
CpuFeatures usable_features(const CpuidReport& cpu);

// This CPU's report (all 0 off x86): report_from() over the real instructions. Needs nothing of
// the compiler's runtime library.
CpuidReport read_cpu();

}  // namespace validatequodlet
