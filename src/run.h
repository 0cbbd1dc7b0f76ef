// SPDX-License-Identifier: MIT
// The validation run: the banner, the 27 output files in their fixed order, and the ending.
#pragma once

#include "plan.h"
#include "report.h"

namespace validatequodlet {

// Checks output_a .. output_z, then output_default, in the current directory, writing the whole
// report. Stops at the first finding: a misplaced word, a file that cannot be opened or read; and
// opens no file at all when the banner finds the output already gone.
void run_validation(Report& report);

// The same run with a plan given instead of the one chosen for this CPU: for benchmarks that
// set one plan against another. The plan's slots must fit in kReadBufferSize.
void run_validation(Report& report, const Plan& plan);

}  // namespace validatequodlet
