// SPDX-License-Identifier: MIT
// The list of scan kernels, widest first: the first one that the CPU runs is the one the
// program uses. A kernel is here when its architecture is the target's (the compiler's macros
// say) and the build did not leave it out (VALIDATEQUODLET_KERNELS: CMake defines
// VALIDATEQUODLET_LEAVE_OUT_<name> for each kernel left out); the portable kernel is always here,
// last. Each kernel file guards its code with the same macro as its entry here. Kernels that
// wait for a measurement before any plan may choose them are in candidates/, out of the tool.
//
// Over SIMDe (the tests' second build), every kernel whose instructions some CPU lacks is here,
// whatever the target: all but SSE2 (every x86-64 CPU has it) and the portable kernel.
#pragma once

#include "kernel.h"

#if defined(VALIDATEQUODLET_SIMDE)
#define VALIDATEQUODLET_AVX512VBMI_KERNEL 1
#define VALIDATEQUODLET_AVX512BW_KERNEL 1
#define VALIDATEQUODLET_AVX2_KERNEL 1
#define VALIDATEQUODLET_NEON_KERNEL 1
#else
#if defined(__x86_64__) && !defined(VALIDATEQUODLET_LEAVE_OUT_avx512vbmi)
#define VALIDATEQUODLET_AVX512VBMI_KERNEL 1
#endif
#if defined(__x86_64__) && !defined(VALIDATEQUODLET_LEAVE_OUT_avx512bw)
#define VALIDATEQUODLET_AVX512BW_KERNEL 1
#endif
#if defined(__x86_64__) && !defined(VALIDATEQUODLET_LEAVE_OUT_avx2)
#define VALIDATEQUODLET_AVX2_KERNEL 1
#endif
#if defined(__x86_64__) && !defined(VALIDATEQUODLET_LEAVE_OUT_sse2)
#define VALIDATEQUODLET_SSE2_KERNEL 1  // SSE2 is baseline on x86-64: it needs nothing
#endif
#if defined(__aarch64__) && !defined(VALIDATEQUODLET_LEAVE_OUT_neon)
#define VALIDATEQUODLET_NEON_KERNEL 1  // NEON is baseline on aarch64: it needs nothing
#endif
#endif

namespace VALIDATEQUODLET_KERNELS_NAMESPACE {

// Each defined in its own file, where it says what it needs.
#if VALIDATEQUODLET_AVX512VBMI_KERNEL
extern const ScanKernel avx512vbmi;
#endif
#if VALIDATEQUODLET_AVX512BW_KERNEL
extern const ScanKernel avx512bw;
#endif
#if VALIDATEQUODLET_AVX2_KERNEL
extern const ScanKernel avx2;
#endif
#if VALIDATEQUODLET_SSE2_KERNEL
extern const ScanKernel sse2;
#endif
#if VALIDATEQUODLET_NEON_KERNEL
extern const ScanKernel neon;
#endif
#if !defined(VALIDATEQUODLET_SIMDE)
extern const ScanKernel portable;
#endif

inline constexpr const ScanKernel* kWidestFirst[] = {
#if VALIDATEQUODLET_AVX512VBMI_KERNEL
    &avx512vbmi,
#endif
#if VALIDATEQUODLET_AVX512BW_KERNEL
    &avx512bw,
#endif
#if VALIDATEQUODLET_AVX2_KERNEL
    &avx2,
#endif
#if VALIDATEQUODLET_SSE2_KERNEL
    &sse2,
#endif
#if VALIDATEQUODLET_NEON_KERNEL
    &neon,
#endif
#if !defined(VALIDATEQUODLET_SIMDE)
    &portable,
#endif
};

}  // namespace VALIDATEQUODLET_KERNELS_NAMESPACE
