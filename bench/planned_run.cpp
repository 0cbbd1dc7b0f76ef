// SPDX-License-Identifier: MIT
// The tool's run with a read plan and kernel given on the command line, for setting plans and
// kernels side by side on one CPU (bench/measure_cpu.sh): the same run, check and report code as
// the tool, which itself always takes the plan chosen for its CPU. Linked as the tool is (no C++
// runtime library), so that a run of it and of the tool differ by the plan alone.
//   planned_run KERNEL READ_SIZE SLOTS        in the folder that holds the 27 files
//   planned_run --buffer                      the bytes the slots of a plan may take at most
#include <unistd.h>  // STDOUT_FILENO

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <span>

#include "candidates.h"
#include "plan.h"
#include "report.h"
#include "run.h"

int main(int argc, char** argv) {
  using namespace validatequodlet;
  if (argc == 2 && std::strcmp(argv[1], "--buffer") == 0) {
    std::printf("%zu\n", kReadBufferSize);
    return 0;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s KERNEL READ_SIZE SLOTS | --buffer\n", argv[0]);
    return 2;
  }
  const CpuFeatures usable = usable_features(read_cpu());
  Plan plan{nullptr, {}};
  // The two arrays, not every_kernel()'s vector: allocating one would link the C++ runtime,
  // which the tool does without, and every run would pay for loading it.
  for (const auto& list : {std::span<const ScanKernel* const>(kernels::kWidestFirst),
                           std::span<const ScanKernel* const>(kernels::kCandidates)}) {
    for (const ScanKernel* kernel : list) {
      if (std::strcmp(argv[1], kernel->name) == 0 && usable.includes(kernel->needs)) {
        plan.kernel = kernel;
      }
    }
  }
  if (plan.kernel == nullptr) {
    std::fprintf(stderr, "%s: no kernel %s that this CPU runs\n", argv[0], argv[1]);
    return 2;
  }
  const unsigned long long read_size = std::strtoull(argv[2], nullptr, 10);
  const unsigned long long slots = std::strtoull(argv[3], nullptr, 10);
  if (read_size == 0 || slots == 0 || slots > kReadBufferSize / read_size) {
    std::fprintf(stderr, "%s: the slots must fit in %zu bytes\n", argv[0], kReadBufferSize);
    return 2;
  }
  plan.reads = {static_cast<std::size_t>(read_size), static_cast<std::size_t>(slots)};
  // As the tool: a reader that goes away or a file-size limit ends the run quietly.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  Report report(Output::to(STDOUT_FILENO), WordEcho::as_read);
  run_validation(report, plan);
  return 0;
}
