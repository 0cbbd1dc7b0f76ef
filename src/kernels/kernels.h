// SPDX-License-Identifier: MIT
// The vector kernels, each in a file of its own that selects its instruction set itself. Every
// file is compiled on every target, and the compiler's architecture macros decide which kernels
// exist, so one build for several architectures at once gives each the kernels that apply.
// Only compiled_kernels() hands them out, with what each needs of the CPU.
//
// The tests compile the x86 and NEON kernel files a second time with VALIDATEQUODLET_SIMDE set:
// over SIMDe's portable versions of the same intrinsics, for any CPU, in a namespace of their
// own (kernels::simde_build), so that code a CPU lacks is still tested on it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan.h"

#if defined(VALIDATEQUODLET_SIMDE)
#define VALIDATEQUODLET_X86_KERNELS 1
#define VALIDATEQUODLET_NEON_KERNEL 1
#define VALIDATEQUODLET_KERNELS validatequodlet::kernels::simde_build
#else
#if defined(__x86_64__) && !defined(VALIDATEQUODLET_PORTABLE_ONLY)
#define VALIDATEQUODLET_X86_KERNELS 1  // SSE2 is baseline; AVX2 and AVX-512 are probed for
#endif
#if defined(__aarch64__) && !defined(VALIDATEQUODLET_PORTABLE_ONLY)
#define VALIDATEQUODLET_NEON_KERNEL 1  // NEON is baseline on aarch64: no probe
#endif
#define VALIDATEQUODLET_KERNELS validatequodlet::kernels
#endif

// Around a kernel file's own code, after its includes: everything between is compiled for the
// instruction set `isa` ("avx2"), lambdas and templates included, and nothing else is. Over
// SIMDe the code is plain C++ for the target's baseline.
#define VALIDATEQUODLET_PRAGMA(text) _Pragma(#text)
#if defined(VALIDATEQUODLET_SIMDE)
#define VALIDATEQUODLET_TARGET_BEGIN(isa)
#define VALIDATEQUODLET_TARGET_END
#elif defined(__clang__)
#define VALIDATEQUODLET_TARGET_BEGIN(isa) \
  VALIDATEQUODLET_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define VALIDATEQUODLET_TARGET_END VALIDATEQUODLET_PRAGMA(clang attribute pop)
#else
#define VALIDATEQUODLET_TARGET_BEGIN(isa) \
  VALIDATEQUODLET_PRAGMA(GCC push_options) VALIDATEQUODLET_PRAGMA(GCC target(isa))
#define VALIDATEQUODLET_TARGET_END VALIDATEQUODLET_PRAGMA(GCC pop_options)
#endif

// Marks one step of a kernel's main loop for llvm-mca (bench/kernel_mca.sh builds with
// VALIDATEQUODLET_MCA_MARKERS); nothing in any other build.
#if defined(VALIDATEQUODLET_MCA_MARKERS)
#define VALIDATEQUODLET_MCA_BEGIN(region) asm volatile("# LLVM-MCA-BEGIN " region)
#define VALIDATEQUODLET_MCA_END(region) asm volatile("# LLVM-MCA-END " region)
#else
#define VALIDATEQUODLET_MCA_BEGIN(region)
#define VALIDATEQUODLET_MCA_END(region)
#endif

// Each kernel, with the bytes one step of its main loop tests, and the vector word-end finders.
namespace VALIDATEQUODLET_KERNELS {

ScanFunction portable;
inline constexpr std::size_t portable_group_size = 64;
#if VALIDATEQUODLET_X86_KERNELS
ScanFunction sse2;
inline constexpr std::size_t sse2_group_size = 128;
ScanFunction avx2;
inline constexpr std::size_t avx2_group_size = 256;
WordLengthFunction avx2_word_length;
ScanFunction avx512bw;  // the AVX-512 kernel without VBMI
inline constexpr std::size_t avx512bw_group_size = 512;
WordLengthFunction avx512bw_word_length;  // for every CPU with AVX-512BW, VBMI or not
ScanFunction avx512vbmi;
inline constexpr std::size_t avx512vbmi_group_size = 512;
#endif
#if VALIDATEQUODLET_NEON_KERNEL
ScanFunction neon;
inline constexpr std::size_t neon_group_size = 128;
#endif

}  // namespace VALIDATEQUODLET_KERNELS
