// SPDX-License-Identifier: MIT
// The choice of kernel and read plan, and the table of read plans measured on real CPUs.
#include "plan.h"

#include <cstring>  // std::strcmp

#include "kernels/kernels.h"

namespace validatequodlet {
namespace {

constexpr std::size_t kKiB = 1024;

// Read plans measured on real CPUs: whole runs over 1 GiB of page-cached files, side by side
// with the other plans (figures: the time a plan adds per GiB of files).
struct MeasuredPlan {
  const char* vendor;
  unsigned family;
  unsigned model_first, model_last;
  ReadPlan plan;
};

constexpr MeasuredPlan kMeasuredPlans[] = {
    // Skylake-SP and Cascade Lake (1 MiB L2): 256 KiB reads into one buffer were the best of
    // 16 KiB .. 4 MiB (1 MiB reads cost 0.12x the bare read more).
    {"GenuineIntel", 0x6, 0x55, 0x55, {256 * kKiB, 1}},
    // Zen 4 (EPYC Genoa 0x11; Ryzen 7000 0x61, Phoenix 0x74-0x78, Bergamo 0xA0; 1 MiB L2): reads
    // into the buffer the previous read has just filled cost 1.16-1.48x. Measured on Genoa 0x11
    // (bench/measure_cpu.sh, avx512vbmi, three runs of 31 rounds, ordinary and one-byte words),
    // the time added per GiB over the best bare read: 512 KiB x 3 +24-28; 512 KiB x 2 +22-27 and
    // 1 MiB x 1 +22-32, within noise; 256 KiB x 3 +28-34, 256 KiB x 2 +37-49; one buffer more:
    // 512 KiB x 1 +42-46, 256 KiB x 1 +51-63, 128 KiB x 1 +55-72. 512 KiB x 3 also added 1.5-3
    // less than 256 KiB x 4.
    {"AuthenticAMD", 0x19, 0x10, 0x1F, {512 * kKiB, 3}},
    {"AuthenticAMD", 0x19, 0x60, 0xAF, {512 * kKiB, 3}},
    // Zen 5 (family 0x1A, 1 MiB L2): one 512 KiB buffer, 4.2-6.0 ms per GiB less than three;
    // every footprint of 1 MiB or more gained nothing over one.
    {"AuthenticAMD", 0x1A, 0x00, 0xFF, {512 * kKiB, 1}},
};

// For every other CPU. No rule from the L2 size fits the CPUs measured: Zen 4, Zen 5 and
// Skylake-SP all have 1 MiB of L2 and do best with 512 KiB x 3, 512 KiB x 1 and 256 KiB x 1, and
// the plans best on Zen 4 lose 29-50 ms per GiB on Skylake-SP (1 MiB x 1 +29-48, 512 KiB x 2
// +36-47), the one best on Skylake-SP 27-38 on Zen 4 (256 KiB x 1). So the plan whose worst loss
// over them is least, over each CPU's best: Zen 4 +18-23, Skylake-SP +4-10, Zen 3 within 5 (any
// plan of 256 KiB reads or more), Zen 5 its best. 256 KiB x 2 (+15-23 on Zen 4) and 256 KiB x 3
// (+3-11) might do better, but have no Skylake-SP figures.
constexpr ReadPlan kUnmeasuredPlan = {512 * kKiB, 1};

constexpr bool fits_the_read_buffer() {
  for (const MeasuredPlan& measured : kMeasuredPlans) {
    if (measured.plan.read_size * measured.plan.slots > kReadBufferSize) return false;
  }
  return kUnmeasuredPlan.read_size * kUnmeasuredPlan.slots <= kReadBufferSize;
}
static_assert(fits_the_read_buffer());

}  // namespace

std::span<const ScanKernel* const> compiled_kernels() { return kernels::kWidestFirst; }

ReadPlan read_plan_for(const CpuidReport& cpu) {
  const unsigned family = cpu_family(cpu), model = cpu_model(cpu);
  for (const MeasuredPlan& measured : kMeasuredPlans) {
    if (std::strcmp(cpu.vendor, measured.vendor) == 0 && family == measured.family &&
        model >= measured.model_first && model <= measured.model_last) {
      return measured.plan;
    }
  }
  return kUnmeasuredPlan;
}

Plan plan_for(const CpuidReport& cpu, std::span<const ScanKernel* const> kernels) {
  const CpuFeatures usable = usable_features(cpu);
  const ScanKernel* chosen = kernels.back();  // the portable kernel, which needs nothing
  for (const ScanKernel* kernel : kernels) {
    if (usable.includes(kernel->needs)) {
      chosen = kernel;
      break;
    }
  }
  return {chosen, read_plan_for(cpu)};
}

const Plan& this_cpus_plan() {
  // Chosen on first use, without a guarded static: the program is single-threaded, and needs
  // nothing of the C++ runtime.
  static Plan plan;
  static bool chosen = false;
  if (!chosen) {
    plan = plan_for(read_cpu(), compiled_kernels());
    chosen = true;
  }
  return plan;
}

}  // namespace validatequodlet
