// SPDX-License-Identifier: MIT
// How this program runs on a given CPU: which scan kernel, and how it reads (the size of a read
// and the number of buffers that reads land in, in turn). Chosen by a pure function of what the
// CPU reports, so that the choice for any CPU, present or not, can be checked.
#pragma once

#include <cstddef>
#include <span>

#include "cpu.h"
#include "kernels/kernel.h"

namespace validatequodlet {

struct ReadPlan {
  std::size_t read_size;  // bytes asked of each read
  std::size_t slots;      // buffers of read_size bytes that reads land in, in turn
};

// The most memory any read plan takes: the program's read buffer is this large.
inline constexpr std::size_t kReadBufferSize = 3 * 512 * 1024;

struct Plan {
  const ScanKernel* kernel;
  ReadPlan reads;
};

// Every kernel built into the program, widest first, whether this CPU runs it or not. The
// portable kernel is always there, last.
std::span<const ScanKernel* const> compiled_kernels();

// The read plan for a CPU, from the table of CPUs measured: for one that was never measured, the
// plan that did least harm on any of those that were.
ReadPlan read_plan_for(const CpuidReport& cpu);

// The first of `kernels` whose needs the CPU meets, and the read plan: the whole choice.
Plan plan_for(const CpuidReport& cpu, std::span<const ScanKernel* const> kernels);

// The plan for the CPU this runs on, among the compiled kernels: asked of the CPU once.
const Plan& this_cpus_plan();

}  // namespace validatequodlet
