// SPDX-License-Identifier: MIT
// SIMDe's common part as both kernel builds over it want it: the intrinsics under their usual
// names, and none of SIMDe's loop hints. Those ask the compiler to vectorize SIMDe's portable
// loops, and where it does not (clang at -Os) it warns, at the kernel's lines where the loops
// are inlined or at the link under LTO, out of reach of SIMDe's own silencing. These builds
// test the kernels' logic, not their speed.
#pragma once

#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/simde-common.h>

#undef SIMDE_VECTORIZE
#undef SIMDE_VECTORIZE_SAFELEN
#undef SIMDE_VECTORIZE_REDUCTION
#undef SIMDE_VECTORIZE_ALIGNED
#define SIMDE_VECTORIZE
#define SIMDE_VECTORIZE_SAFELEN(l)
#define SIMDE_VECTORIZE_REDUCTION(r)
#define SIMDE_VECTORIZE_ALIGNED(a)
