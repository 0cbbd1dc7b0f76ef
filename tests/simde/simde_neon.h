// SPDX-License-Identifier: MIT
// The NEON intrinsics a kernel file uses, from SIMDe's portable implementations instead of the
// compiler's, under their usual names, so that the aarch64 kernel runs on any CPU.
#pragma once

#include "simde_common.h"
// then SIMDe itself, as simde_common.h has set it up
#include <simde/arm/neon.h>
