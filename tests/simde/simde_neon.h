// SPDX-License-Identifier: MIT
// The NEON intrinsics a kernel file uses, from SIMDe's portable implementations instead of the
// compiler's, under their usual names, so that the aarch64 kernel runs on any CPU.
#pragma once

#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/arm/neon.h>
