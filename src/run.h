// SPDX-License-Identifier: MIT
// The validation run: the banner, the 27 output files in their fixed order, and the ending.
#pragma once

#include "report.h"

namespace validatequodlet {

// Checks output_a .. output_z, then output_default, in the current directory, writing the whole
// report. Stops at the first finding: a misplaced word, a file that cannot be opened or read; and
// opens no file at all when the banner finds the output already gone.
void run_validation(Report& report);

}  // namespace validatequodlet
