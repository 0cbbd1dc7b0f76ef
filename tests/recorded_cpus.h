// SPDX-License-Identifier: MIT
// Real CPUs' CPUID answers, copied from the raw dumps in InstLatx64/InstLatx64 (logical CPU 0)
// register by register as the CPU returns them, and one emulated CPU's, recorded under qemu-user,
// and what a probe must find in them, worked out by hand. The dumps lack XGETBV: xcr0 is leaf 0xD
// subleaf 0 (edx:eax), the states the CPU supports, which Linux enables for user code.
#pragma once
#include <cstdint>

#include "cpu.h"  // CpuidRegisters

namespace validatequodlet {

// What CPUID and XGETBV answer on one CPU. Note the vendor's name in leaf 0: ebx, edx, ecx.
struct CpuidDump {
  CpuidRegisters leaf0, leaf1, leaf7;  // leaf 7: subleaf 0
  std::uint64_t xcr0;                  // XGETBV(0), where OSXSAVE lets it run
};

struct RecordedCpu {
  const char* name;    // "Skylake-SP (Xeon Gold 6154)"
  const char* source;  // repository and path of the dump; the commit is in the row's comment
  CpuidDump dump;
  // What a probe must find, worked out by hand from the dump's text.
  const char* vendor;
  unsigned family, model;
  bool avx2, avx512f, avx512bw, avx512vbmi, bmi1, bmi2;
};

// Laid out by hand: clang-format would give every field a line of its own and hide the table.
// clang-format off
inline constexpr RecordedCpu kRecordedCpus[] = {
  // commit ddff8a9210c97b395d1463aa7e24c8bd56c9fcda. The highest leaf is 5: the probe must not ask
  // leaf 7 (an Intel CPU answers a leaf above its highest with the highest's words), and no
  // OSXSAVE, so no XGETBV. Family 0xF, the one whose extended family is added.
  {"Pentium 4 (Prescott 640)",
   "InstLatx64/InstLatx64 GenuineIntel/GenuineIntel0000F43_P4_Prescott_CPUID.txt",
   {.leaf0 = {0x00000005, 0x756E6547, 0x6C65746E, 0x49656E69},
    .leaf1 = {0x00000F43, 0x00020800, 0x0000649D, 0xBFEBFBFF},
    .leaf7 = {}, .xcr0 = 0x0},
   "GenuineIntel", 0xF, 0x4, false, false, false, false, false, false},
  // commit ddff8a9210c97b395d1463aa7e24c8bd56c9fcda. No XSAVE (leaf 1 ecx bit 26), so no OSXSAVE
  // and no leaf 0xD (max leaf 0xB): XGETBV must not run.
  {"Nehalem (Core i7-965 Extreme)",
   "InstLatx64/InstLatx64 GenuineIntel/GenuineIntel00106A4_Bloomfield_CPUID.txt",
   {.leaf0 = {0x0000000B, 0x756E6547, 0x6C65746E, 0x49656E69},
    .leaf1 = {0x000106A4, 0x00100800, 0x0098E3BD, 0xBFEBFBFF},
    .leaf7 = {0x00000000, 0x00000000, 0x00000000, 0x00000000}, .xcr0 = 0x0},
   "GenuineIntel", 0x6, 0x1A, false, false, false, false, false, false},
  // commit ddff8a9210c97b395d1463aa7e24c8bd56c9fcda
  {"Haswell (Core i7-4770)",
   "InstLatx64/InstLatx64 GenuineIntel/GenuineIntel00306C3_Haswell_CPUID.txt",
   {.leaf0 = {0x0000000D, 0x756E6547, 0x6C65746E, 0x49656E69},
    .leaf1 = {0x000306C3, 0x00100800, 0x7FFAFBFF, 0xBFEBFBFF},
    .leaf7 = {0x00000000, 0x000027AB, 0x00000000, 0x00000000}, .xcr0 = 0x7},
   "GenuineIntel", 0x6, 0x3C, true, false, false, false, true, true},
  // qemu-x86_64 7.2 (Debian 12) -cpu Haswell,level=7, cpuid and xgetbv run under it: the highest
  // leaf is exactly 7, as some hypervisors set it, and leaf 7 must still be asked (AVX2, BMI).
  {"qemu's Haswell with the highest leaf 7 (qemu-x86_64 -cpu Haswell,level=7)",
   "qemu-x86_64 7.2, answers recorded under it",
   {.leaf0 = {0x00000007, 0x756E6547, 0x6C65746E, 0x49656E69},
    .leaf1 = {0x000306C4, 0x00000800, 0xFED83203, 0x078BFBFD},
    .leaf7 = {0x00000000, 0x000003A9, 0x00000000, 0x00000000}, .xcr0 = 0x7},
   "GenuineIntel", 0x6, 0x3C, true, false, false, false, true, true},
  // commit c58e422000abf80379aa8308242d5b384757ea0d. xcr0 holds the MPX states (bits 3-4).
  {"Skylake (Core i7-6700K)",
   "InstLatx64/InstLatx64 GenuineIntel/GenuineIntel00506E3_SkyLake_01_CPUID.txt",
   {.leaf0 = {0x00000016, 0x756E6547, 0x6C65746E, 0x49656E69},
    .leaf1 = {0x000506E3, 0x00100800, 0x7FFAFBBF, 0xBFEBFBFF},
    .leaf7 = {0x00000000, 0x029C6FBF, 0x00000000, 0x9C002400}, .xcr0 = 0x1F},
   "GenuineIntel", 0x6, 0x5E, true, false, false, false, true, true},
  // commit ddff8a9210c97b395d1463aa7e24c8bd56c9fcda.
  {"Skylake-SP (Xeon Gold 6154)",
   "InstLatx64/InstLatx64 GenuineIntel/GenuineIntel0050654_SkylakeXeon_CPUID.txt",
   {.leaf0 = {0x00000016, 0x756E6547, 0x6C65746E, 0x49656E69},
    .leaf1 = {0x00050654, 0x00400800, 0x7FFEFBFF, 0xBFEBFBFF},
    .leaf7 = {0x00000000, 0xD39FFFFB, 0x00000008, 0x00000000}, .xcr0 = 0x2FF},
   "GenuineIntel", 0x6, 0x55, true, true, true, false, true, true},
  // commit a8a8449755ea61979dd3b0d3be0304fddb3eb025.
  {"Cascade Lake (Xeon Platinum 8280)",
   "InstLatx64/InstLatx64 GenuineIntel/GenuineIntel0050657_CascadeLakeXeon_CPUID.txt",
   {.leaf0 = {0x00000016, 0x756E6547, 0x6C65746E, 0x49656E69},
    .leaf1 = {0x00050657, 0x00400800, 0x7FFEFBFF, 0xBFEBFBFF},
    .leaf7 = {0x00000000, 0xD39FFFFB, 0x00000808, 0xBC000400}, .xcr0 = 0x2FF},
   "GenuineIntel", 0x6, 0x55, true, true, true, false, true, true},
  // commit 392f21454c6f0f91ab39efd6c9b1306e9bff2270. AVX-512F, CD, ER and PF, but no BW.
  {"Knights Landing (Xeon Phi 7210)",
   "InstLatx64/InstLatx64 GenuineIntel/GenuineIntel0050671_KnightsLanding_CPUID.txt",
   {.leaf0 = {0x0000000D, 0x756E6547, 0x6C65746E, 0x49656E69},
    .leaf1 = {0x00050671, 0x08FF0800, 0x7FF8F39F, 0xBFEBFBFF},
    .leaf7 = {0x00000000, 0x1C0D23AB, 0x00000001, 0x04000000}, .xcr0 = 0xE7},
   "GenuineIntel", 0x6, 0x57, true, true, false, false, true, true},
  // commit 17ee800ec643319215d0b9cb0c59c578ca805e7d.
  {"Ice Lake-SP (Xeon Gold 6330)",
   "InstLatx64/InstLatx64 GenuineIntel/GenuineIntel00606A6_ICX_CPUID2.txt",
   {.leaf0 = {0x0000001B, 0x756E6547, 0x6C65746E, 0x49656E69},
    .leaf1 = {0x000606A6, 0x00800800, 0x7FFEFBFF, 0xBFEBFBFF},
    .leaf7 = {0x00000000, 0xF3BFBFFF, 0x40417F4E, 0xBC040412}, .xcr0 = 0x2E7},
   "GenuineIntel", 0x6, 0x6A, true, true, true, true, true, true},
  // commit a7be7920faf7c9778d71e8b48811fa8ffe6657a0; this dump lies at the repository's top.
  // A client with AVX-512 and VBMI.
  {"Ice Lake (Core i7-1065G7)",
   "InstLatx64/InstLatx64 GenuineIntel00706E5_IceLakeY_CPUID.txt",
   {.leaf0 = {0x0000001B, 0x756E6547, 0x6C65746E, 0x49656E69},
    .leaf1 = {0x000706E5, 0x00100800, 0x7FFAFBBF, 0xBFEBFBFF},
    .leaf7 = {0x00000000, 0xF2BF27EF, 0x40405F4E, 0xBC000410}, .xcr0 = 0x2E7},
   "GenuineIntel", 0x6, 0x7E, true, true, true, true, true, true},
  // commit d993c2d5e7d3cbfa9f9aa659954c3f438d7258d7.
  {"Tiger Lake (Core i5-1135G7)",
   "InstLatx64/InstLatx64 GenuineIntel/GenuineIntel00806C1_TigerLake_01_CPUID.txt",
   {.leaf0 = {0x0000001B, 0x756E6547, 0x6C65746E, 0x49656E69},
    .leaf1 = {0x000806C1, 0x00100800, 0x7FFAFBBF, 0xBFEBFBFF},
    .leaf7 = {0x00000000, 0xF3BFA7EB, 0x18C05FCE, 0xFC100510}, .xcr0 = 0x2E7},
   "GenuineIntel", 0x6, 0x8C, true, true, true, true, true, true},
  // commit 954a632d8a33d9bdd77a1dd5df589a687c7526ca. xcr0 holds the AMX tile states (17-18).
  {"Sapphire Rapids (Xeon w7-2475X)",
   "InstLatx64/InstLatx64 GenuineIntel/GenuineIntel00806F8_SapphireRapids_05_CPUID.txt",
   {.leaf0 = {0x00000020, 0x756E6547, 0x6C65746E, 0x49656E69},
    .leaf1 = {0x000806F8, 0x00800800, 0x7FFEFBFF, 0xBFEBFBFF},
    .leaf7 = {0x00000002, 0xF3BFBFFB, 0xBB417FEE, 0xFFDD4430}, .xcr0 = 0x602E7},
   "GenuineIntel", 0x6, 0x8F, true, true, true, true, true, true},
  // commit d572f48cd170f8695c565ca6ff60263c5e0c4cc1. Hybrid, AVX-512 fused off. Logical CPU 0
  // is a P-core; the E-cores report the same leaf 1 and 7 words.
  {"Alder Lake (Core i9-12900K)",
   "InstLatx64/InstLatx64 GenuineIntel/GenuineIntel0090672_AlderLake_01_LC_BC_CPUID.txt",
   {.leaf0 = {0x00000020, 0x756E6547, 0x6C65746E, 0x49656E69},
    .leaf1 = {0x00090672, 0x00800800, 0x7FFAFBFF, 0xBFEBFBFF},
    .leaf7 = {0x00000001, 0x239CA7EB, 0x98C027AC, 0xFC1CC410}, .xcr0 = 0x207},
   "GenuineIntel", 0x6, 0x97, true, false, false, false, true, true},
  // commit 1643782e0fc96b8617b4e03e1386baccbccc0417. AVX and BMI1 (leaf 7 ebx bit 3) but no AVX2
  // (bit 5), as on Steamroller and Jaguar: the AVX2 kernel would die of an illegal instruction.
  {"Piledriver (Opteron 6376)",
   "InstLatx64/InstLatx64 AuthenticAMD/AuthenticAMD0600F20_K15_AbuDhabi_CPUID0.txt",
   {.leaf0 = {0x0000000D, 0x68747541, 0x444D4163, 0x69746E65},
    .leaf1 = {0x00600F20, 0x00100800, 0x3E98320B, 0x178BFBFF},
    .leaf7 = {0x00000000, 0x00000008, 0x00000000, 0x00000000}, .xcr0 = 0x7},
   "AuthenticAMD", 0x15, 0x02, false, false, false, false, true, false},
  // commit ddff8a9210c97b395d1463aa7e24c8bd56c9fcda
  {"Zen 2 (EPYC 7742)",
   "InstLatx64/InstLatx64 AuthenticAMD/AuthenticAMD0830F10_K17_Rome_CPUID.txt",
   {.leaf0 = {0x00000010, 0x68747541, 0x444D4163, 0x69746E65},
    .leaf1 = {0x00830F10, 0x00800800, 0x7EF8320B, 0x178BFBFF},
    .leaf7 = {0x00000000, 0x219C91A9, 0x00400004, 0x00000000}, .xcr0 = 0x207},
   "AuthenticAMD", 0x17, 0x31, true, false, false, false, true, true},
  // commit 2dc186e948ad20bdb4b503ea8d7d4b04f53dfceb
  {"Zen 3 (EPYC 7713)",
   "InstLatx64/InstLatx64 AuthenticAMD/AuthenticAMD0A00F11_K19_Milan_CPUID1.txt",
   {.leaf0 = {0x00000010, 0x68747541, 0x444D4163, 0x69746E65},
    .leaf1 = {0x00A00F11, 0x00800800, 0x7EDA320B, 0x178BFBFF},
    .leaf7 = {0x00000000, 0x219C97A9, 0x0040068C, 0x00000010}, .xcr0 = 0x207},
   "AuthenticAMD", 0x19, 0x01, true, false, false, false, true, true},
  // commit 7faa0c2306fccd7739904ceb0c658464f5a8ebc6
  {"Zen 4 (EPYC 9124)",
   "InstLatx64/InstLatx64 AuthenticAMD/AuthenticAMD0A10F11_K19_Genoa_02_CPUID.txt",
   {.leaf0 = {0x00000010, 0x68747541, 0x444D4163, 0x69746E65},
    .leaf1 = {0x00A10F11, 0x00200800, 0x7EFA320B, 0x178BFBFF},
    .leaf7 = {0x00000001, 0xF1BF97A9, 0x00415FCE, 0x10000010}, .xcr0 = 0x2E7},
   "AuthenticAMD", 0x19, 0x11, true, true, true, true, true, true},
  // commit 936e7e1c8013a4953c3ea0b6b1661a52004edf95. A client Zen 4, in the second model range.
  {"Zen 4 client (Ryzen 9 7950X)",
   "InstLatx64/InstLatx64 AuthenticAMD/AuthenticAMD0A60F12_K19_Raphael_04_CPUID.txt",
   {.leaf0 = {0x00000010, 0x68747541, 0x444D4163, 0x69746E65},
    .leaf1 = {0x00A60F12, 0x00200800, 0x7EF8320B, 0x178BFBFF},
    .leaf7 = {0x00000001, 0xF1BF97A9, 0x00405FCE, 0x10000010}, .xcr0 = 0x2E7},
   "AuthenticAMD", 0x19, 0x61, true, true, true, true, true, true},
  // commit b499237d7176ef086fc205345d6214fbd0aff972
  {"Zen 5 (EPYC 9655)",
   "InstLatx64/InstLatx64 AuthenticAMD/AuthenticAMD0B00F21_K20_Turin_01_CPUID.txt",
   {.leaf0 = {0x00000010, 0x68747541, 0x444D4163, 0x69746E65},
    .leaf1 = {0x00B00F21, 0x00400800, 0x7EFA320B, 0x178BFBFF},
    .leaf7 = {0x00000001, 0xF1BF97AB, 0x19415FCE, 0x10000110}, .xcr0 = 0x2E7},
   "AuthenticAMD", 0x1A, 0x02, true, true, true, true, true, true},
};
// clang-format on

}  // namespace validatequodlet
