// SPDX-License-Identifier: MIT
// Real CPUs' CPUID words, copied from the raw dumps in InstLatx64/InstLatx64 (logical CPU 0),
// and what a decoder must find in them, worked out by hand. The dumps lack XGETBV: xcr0 is leaf
// 0xD subleaf 0 (edx:eax), the states the CPU supports, which Linux enables for user code.
#pragma once
#include <cstdint>

#include "cpu.h"  // CpuidReport

namespace validatequodlet {

struct RecordedCpu {
  const char* name;    // "Skylake-SP (Xeon Gold 6154)"
  const char* source;  // repository and path of the dump; the commit is in the row's comment
  CpuidReport report;
  // What a decoder must find, worked out by hand from the dump's text.
  unsigned family, model;
  bool avx2, avx512f, avx512bw, avx512vbmi, bmi1, bmi2;
};

// Laid out by hand: clang-format would give every field a line of its own and hide the table.
// clang-format off
inline constexpr RecordedCpu kRecordedCpus[] = {
  // commit ddff8a9210c97b395d1463aa7e24c8bd56c9fcda. No XSAVE (leaf 1 ecx bit 26), so no OSXSAVE
  // and no leaf 0xD (max leaf 0xB): XGETBV cannot run and xcr0 is 0, as CpuidReport defines it.
  {"Nehalem (Core i7-965 Extreme)",
   "InstLatx64/InstLatx64 GenuineIntel/GenuineIntel00106A4_Bloomfield_CPUID.txt",
   {.vendor = "GenuineIntel", .max_leaf = 0xB,
    .signature = 0x000106A4, .features_ecx = 0x0098E3BD,
    .leaf7_ebx = 0x00000000, .leaf7_ecx = 0x00000000,
    .xcr0 = 0x0},
   0x6, 0x1A, false, false, false, false, false, false},
  // commit ddff8a9210c97b395d1463aa7e24c8bd56c9fcda
  {"Haswell (Core i7-4770)",
   "InstLatx64/InstLatx64 GenuineIntel/GenuineIntel00306C3_Haswell_CPUID.txt",
   {.vendor = "GenuineIntel", .max_leaf = 0xD,
    .signature = 0x000306C3, .features_ecx = 0x7FFAFBFF,
    .leaf7_ebx = 0x000027AB, .leaf7_ecx = 0x00000000,
    .xcr0 = 0x7},
   0x6, 0x3C, true, false, false, false, true, true},
  // commit c58e422000abf80379aa8308242d5b384757ea0d. xcr0 holds the MPX states (bits 3-4).
  {"Skylake (Core i7-6700K)",
   "InstLatx64/InstLatx64 GenuineIntel/GenuineIntel00506E3_SkyLake_01_CPUID.txt",
   {.vendor = "GenuineIntel", .max_leaf = 0x16,
    .signature = 0x000506E3, .features_ecx = 0x7FFAFBBF,
    .leaf7_ebx = 0x029C6FBF, .leaf7_ecx = 0x00000000,
    .xcr0 = 0x1F},
   0x6, 0x5E, true, false, false, false, true, true},
  // commit ddff8a9210c97b395d1463aa7e24c8bd56c9fcda.
  {"Skylake-SP (Xeon Gold 6154)",
   "InstLatx64/InstLatx64 GenuineIntel/GenuineIntel0050654_SkylakeXeon_CPUID.txt",
   {.vendor = "GenuineIntel", .max_leaf = 0x16,
    .signature = 0x00050654, .features_ecx = 0x7FFEFBFF,
    .leaf7_ebx = 0xD39FFFFB, .leaf7_ecx = 0x00000008,
    .xcr0 = 0x2FF},
   0x6, 0x55, true, true, true, false, true, true},
  // commit a8a8449755ea61979dd3b0d3be0304fddb3eb025.
  {"Cascade Lake (Xeon Platinum 8280)",
   "InstLatx64/InstLatx64 GenuineIntel/GenuineIntel0050657_CascadeLakeXeon_CPUID.txt",
   {.vendor = "GenuineIntel", .max_leaf = 0x16,
    .signature = 0x00050657, .features_ecx = 0x7FFEFBFF,
    .leaf7_ebx = 0xD39FFFFB, .leaf7_ecx = 0x00000808,
    .xcr0 = 0x2FF},
   0x6, 0x55, true, true, true, false, true, true},
  // commit 392f21454c6f0f91ab39efd6c9b1306e9bff2270. AVX-512F, CD, ER and PF, but no BW.
  {"Knights Landing (Xeon Phi 7210)",
   "InstLatx64/InstLatx64 GenuineIntel/GenuineIntel0050671_KnightsLanding_CPUID.txt",
   {.vendor = "GenuineIntel", .max_leaf = 0xD,
    .signature = 0x00050671, .features_ecx = 0x7FF8F39F,
    .leaf7_ebx = 0x1C0D23AB, .leaf7_ecx = 0x00000001,
    .xcr0 = 0xE7},
   0x6, 0x57, true, true, false, false, true, true},
  // commit 17ee800ec643319215d0b9cb0c59c578ca805e7d.
  {"Ice Lake-SP (Xeon Gold 6330)",
   "InstLatx64/InstLatx64 GenuineIntel/GenuineIntel00606A6_ICX_CPUID2.txt",
   {.vendor = "GenuineIntel", .max_leaf = 0x1B,
    .signature = 0x000606A6, .features_ecx = 0x7FFEFBFF,
    .leaf7_ebx = 0xF3BFBFFF, .leaf7_ecx = 0x40417F4E,
    .xcr0 = 0x2E7},
   0x6, 0x6A, true, true, true, true, true, true},
  // commit a7be7920faf7c9778d71e8b48811fa8ffe6657a0; this dump lies at the repository's top.
  // A client with AVX-512 and VBMI.
  {"Ice Lake (Core i7-1065G7)",
   "InstLatx64/InstLatx64 GenuineIntel00706E5_IceLakeY_CPUID.txt",
   {.vendor = "GenuineIntel", .max_leaf = 0x1B,
    .signature = 0x000706E5, .features_ecx = 0x7FFAFBBF,
    .leaf7_ebx = 0xF2BF27EF, .leaf7_ecx = 0x40405F4E,
    .xcr0 = 0x2E7},
   0x6, 0x7E, true, true, true, true, true, true},
  // commit d993c2d5e7d3cbfa9f9aa659954c3f438d7258d7.
  {"Tiger Lake (Core i5-1135G7)",
   "InstLatx64/InstLatx64 GenuineIntel/GenuineIntel00806C1_TigerLake_01_CPUID.txt",
   {.vendor = "GenuineIntel", .max_leaf = 0x1B,
    .signature = 0x000806C1, .features_ecx = 0x7FFAFBBF,
    .leaf7_ebx = 0xF3BFA7EB, .leaf7_ecx = 0x18C05FCE,
    .xcr0 = 0x2E7},
   0x6, 0x8C, true, true, true, true, true, true},
  // commit 954a632d8a33d9bdd77a1dd5df589a687c7526ca. xcr0 holds the AMX tile states (17-18).
  {"Sapphire Rapids (Xeon w7-2475X)",
   "InstLatx64/InstLatx64 GenuineIntel/GenuineIntel00806F8_SapphireRapids_05_CPUID.txt",
   {.vendor = "GenuineIntel", .max_leaf = 0x20,
    .signature = 0x000806F8, .features_ecx = 0x7FFEFBFF,
    .leaf7_ebx = 0xF3BFBFFB, .leaf7_ecx = 0xBB417FEE,
    .xcr0 = 0x602E7},
   0x6, 0x8F, true, true, true, true, true, true},
  // commit d572f48cd170f8695c565ca6ff60263c5e0c4cc1. Hybrid, AVX-512 fused off. Logical CPU 0
  // is a P-core; the E-cores report the same leaf 1 and 7 words.
  {"Alder Lake (Core i9-12900K)",
   "InstLatx64/InstLatx64 GenuineIntel/GenuineIntel0090672_AlderLake_01_LC_BC_CPUID.txt",
   {.vendor = "GenuineIntel", .max_leaf = 0x20,
    .signature = 0x00090672, .features_ecx = 0x7FFAFBFF,
    .leaf7_ebx = 0x239CA7EB, .leaf7_ecx = 0x98C027AC,
    .xcr0 = 0x207},
   0x6, 0x97, true, false, false, false, true, true},
  // commit ddff8a9210c97b395d1463aa7e24c8bd56c9fcda
  {"Zen 2 (EPYC 7742)",
   "InstLatx64/InstLatx64 AuthenticAMD/AuthenticAMD0830F10_K17_Rome_CPUID.txt",
   {.vendor = "AuthenticAMD", .max_leaf = 0x10,
    .signature = 0x00830F10, .features_ecx = 0x7EF8320B,
    .leaf7_ebx = 0x219C91A9, .leaf7_ecx = 0x00400004,
    .xcr0 = 0x207},
   0x17, 0x31, true, false, false, false, true, true},
  // commit 2dc186e948ad20bdb4b503ea8d7d4b04f53dfceb
  {"Zen 3 (EPYC 7713)",
   "InstLatx64/InstLatx64 AuthenticAMD/AuthenticAMD0A00F11_K19_Milan_CPUID1.txt",
   {.vendor = "AuthenticAMD", .max_leaf = 0x10,
    .signature = 0x00A00F11, .features_ecx = 0x7EDA320B,
    .leaf7_ebx = 0x219C97A9, .leaf7_ecx = 0x0040068C,
    .xcr0 = 0x207},
   0x19, 0x01, true, false, false, false, true, true},
  // commit 7faa0c2306fccd7739904ceb0c658464f5a8ebc6
  {"Zen 4 (EPYC 9124)",
   "InstLatx64/InstLatx64 AuthenticAMD/AuthenticAMD0A10F11_K19_Genoa_02_CPUID.txt",
   {.vendor = "AuthenticAMD", .max_leaf = 0x10,
    .signature = 0x00A10F11, .features_ecx = 0x7EFA320B,
    .leaf7_ebx = 0xF1BF97A9, .leaf7_ecx = 0x00415FCE,
    .xcr0 = 0x2E7},
   0x19, 0x11, true, true, true, true, true, true},
  // commit 936e7e1c8013a4953c3ea0b6b1661a52004edf95. A client Zen 4, in the second model range.
  {"Zen 4 client (Ryzen 9 7950X)",
   "InstLatx64/InstLatx64 AuthenticAMD/AuthenticAMD0A60F12_K19_Raphael_04_CPUID.txt",
   {.vendor = "AuthenticAMD", .max_leaf = 0x10,
    .signature = 0x00A60F12, .features_ecx = 0x7EF8320B,
    .leaf7_ebx = 0xF1BF97A9, .leaf7_ecx = 0x00405FCE,
    .xcr0 = 0x2E7},
   0x19, 0x61, true, true, true, true, true, true},
  // commit b499237d7176ef086fc205345d6214fbd0aff972
  {"Zen 5 (EPYC 9655)",
   "InstLatx64/InstLatx64 AuthenticAMD/AuthenticAMD0B00F21_K20_Turin_01_CPUID.txt",
   {.vendor = "AuthenticAMD", .max_leaf = 0x10,
    .signature = 0x00B00F21, .features_ecx = 0x7EFA320B,
    .leaf7_ebx = 0xF1BF97AB, .leaf7_ecx = 0x19415FCE,
    .xcr0 = 0x2E7},
   0x1A, 0x02, true, true, true, true, true, true},
};
// clang-format on

}  // namespace validatequodlet
