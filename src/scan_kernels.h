// SPDX-License-Identifier: MIT
// The vector kernels, each in a file of its own that selects its instruction set itself. Every
// file is compiled on every target, and the compiler's architecture macros decide which kernels
// exist, so one build for several architectures at once gives each the kernels that apply.
// Only supported_kernels() hands them out, and only those the CPU can run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan.h"

#if defined(__x86_64__) && !defined(VALIDATEQUODLET_PORTABLE_ONLY)
#define VALIDATEQUODLET_X86_KERNELS 1  // SSE2 is baseline; AVX2 and AVX-512BW are probed for
#endif
#if defined(__aarch64__) && !defined(VALIDATEQUODLET_PORTABLE_ONLY)
#define VALIDATEQUODLET_NEON_KERNEL 1  // NEON is baseline on aarch64: no probe
#endif

// Around a kernel file's own code, after its includes: everything between is compiled for the
// instruction set `isa` ("avx2"), lambdas and templates included, and nothing else is.
#define VALIDATEQUODLET_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define VALIDATEQUODLET_TARGET_BEGIN(isa) \
  VALIDATEQUODLET_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define VALIDATEQUODLET_TARGET_END VALIDATEQUODLET_PRAGMA(clang attribute pop)
#else
#define VALIDATEQUODLET_TARGET_BEGIN(isa) \
  VALIDATEQUODLET_PRAGMA(GCC push_options) VALIDATEQUODLET_PRAGMA(GCC target(isa))
#define VALIDATEQUODLET_TARGET_END VALIDATEQUODLET_PRAGMA(GCC pop_options)
#endif

namespace validatequodlet::kernels {

FindOffendingWord portable;
#if VALIDATEQUODLET_X86_KERNELS
FindOffendingWord sse2;
FindOffendingWord avx2;
FindOffendingWord avx512bw;
#endif
#if VALIDATEQUODLET_NEON_KERNEL
FindOffendingWord neon;
#endif

}  // namespace validatequodlet::kernels
