// SPDX-License-Identifier: MIT
// What every scan kernel file includes: the descriptor by which it presents itself to the
// program, and the macros with which it selects its instruction set. Each kernel lives in a file
// of its own, compiled on every target; the compiler's architecture macros, and the build's
// choice of kernels (VALIDATEQUODLET_KERNELS), decide which kernels exist (kernels.h).
//
// The tests compile the vector kernel files a second time with VALIDATEQUODLET_SIMDE set: over
// SIMDe's portable versions of the same intrinsics, for any CPU, in a namespace of their own
// (kernels::simde_build), named with "-simde" and needing nothing of the CPU, so that code a CPU
// lacks is still tested on it.
//
// The words every kernel file uses:
//   block    the bytes one call of a kernel's scan or word_length gets
//   chunk    the bytes one vector register holds: 64 (AVX-512), 32 (AVX2), 16 (SSE2, NEON), 8
//            (the portable kernel's 64-bit word); an aligned one in AVX-512 and word_end.h
//   step     the chunks that one pass of a main loop tests, with one branch
//   group    a step of the scan's main loop, in bytes (ScanKernel::group_size): clean data costs
//            one never-taken branch a group, and a group the filter flags is tested again
//            exactly, by the reference loop or by exact masks
//   hits     the per-chunk predicate of a scan, hits_of(before, x) in every kernel: the lanes of
//            chunk x whose byte may start an offending word, given `before` (the bytes one
//            before x, or what a kernel knows of them): every start, and perhaps a few more
//            (a control byte taken for whitespace), which the exact test clears
//   bad      a byte that is not whitespace and breaks the rule as a word's first byte
#pragma once

#include <cstddef>
#include <cstdint>

#include "bytes.h"
#include "cpu.h"

namespace validatequodlet {

struct ScanKernel {
  const char* name;
  CpuFeatures needs;  // of the CPU and the system, beyond the architecture's baseline
  // Its group: blocks shorter than this, and the bytes around a hit, go through other code,
  // which is what tests must reach.
  std::size_t group_size;
  ScanFunction* scan;
  WordLengthFunction* word_length;  // finds the end of an offending word, to echo it
};

}  // namespace validatequodlet

#if defined(VALIDATEQUODLET_SIMDE)
#define VALIDATEQUODLET_KERNELS_NAMESPACE validatequodlet::kernels::simde_build
#define VALIDATEQUODLET_KERNEL_NAME(name) name "-simde"
#define VALIDATEQUODLET_KERNEL_NEEDS(features) \
  CpuFeatures {}
#else
#define VALIDATEQUODLET_KERNELS_NAMESPACE validatequodlet::kernels
#define VALIDATEQUODLET_KERNEL_NAME(name) name
#define VALIDATEQUODLET_KERNEL_NEEDS(features) \
  CpuFeatures { features }
#endif

// Around a kernel file's own code, after its includes: everything between is compiled for the
// instruction set `isa` ("avx2"), lambdas and templates included, and nothing else is. Over
// SIMDe the code is plain C++ for the target's baseline. Nothing between may have external
// linkage but the kernel's descriptor (a plain constant): otherwise the linker could hand code
// for a wider instruction set to callers on CPUs without it.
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

// Marks one step of a kernel's scan loop for llvm-mca (bench/kernel_mca.sh builds with
// VALIDATEQUODLET_MCA_MARKERS); nothing in any other build.
#if defined(VALIDATEQUODLET_MCA_MARKERS)
#define VALIDATEQUODLET_MCA_BEGIN(region) asm volatile("# LLVM-MCA-BEGIN " region)
#define VALIDATEQUODLET_MCA_END(region) asm volatile("# LLVM-MCA-END " region)
#else
#define VALIDATEQUODLET_MCA_BEGIN(region)
#define VALIDATEQUODLET_MCA_END(region)
#endif
