// SPDX-License-Identifier: MIT
// The choice of kernel and read plan for real CPUs, from their recorded CPUID words: the
// decoding of family, model and features against values worked out by hand from each dump, and
// the plan each CPU gets. No CPU at hand is needed, so the choice for a CPU that no machine here
// has (AVX-512 without VBMI, AVX-512F without BW, a system that does not save AVX-512 state) is
// checked too.
#include "plan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "cpu.h"
#include "recorded_cpus.h"

namespace validatequodlet {
namespace {

constexpr std::size_t kKiB = 1024;

const RecordedCpu& recorded(std::string_view name_start) {
  for (const RecordedCpu& cpu : kRecordedCpus) {
    if (std::string_view(cpu.name).starts_with(name_start)) return cpu;
  }
  throw std::invalid_argument("no recorded CPU " + std::string(name_start));
}

TEST(cpu_report, decodes_family_model_and_features_as_worked_out_by_hand) {
  for (const RecordedCpu& cpu : kRecordedCpus) {
    EXPECT_EQ(cpu_family(cpu.report), cpu.family) << cpu.name;
    EXPECT_EQ(cpu_model(cpu.report), cpu.model) << cpu.name;
    const CpuFeatures usable = usable_features(cpu.report);
    const auto has = [&](std::uint32_t feature) { return (usable.bits & feature) != 0; };
    EXPECT_EQ(has(CpuFeatures::kAvx2), cpu.avx2) << cpu.name;
    EXPECT_EQ(has(CpuFeatures::kAvx512f), cpu.avx512f) << cpu.name;
    EXPECT_EQ(has(CpuFeatures::kAvx512bw), cpu.avx512bw) << cpu.name;
    EXPECT_EQ(has(CpuFeatures::kAvx512vbmi), cpu.avx512vbmi) << cpu.name;
    EXPECT_EQ(has(CpuFeatures::kBmi1), cpu.bmi1) << cpu.name;
    EXPECT_EQ(has(CpuFeatures::kBmi2), cpu.bmi2) << cpu.name;
  }
}

// A recorded CPU as a system would show it that saves less state than the CPU supports (a
// kernel booted without AVX-512 support, a hypervisor that hides it): XCR0 holds x87, SSE, AVX.
CpuidReport without_avx512_state(CpuidReport cpu) {
  cpu.xcr0 = 0x7;
  return cpu;
}

// The same CPU where the system has not enabled XSAVE at all (OSXSAVE clear): no AVX of any kind.
CpuidReport without_osxsave(CpuidReport cpu) {
  cpu.features_ecx &= ~(1u << 27);
  return cpu;
}

struct PlanCase {
  std::string what;
  CpuidReport cpu;
  const char* kernel;
  ReadPlan reads;
};

// Where a CPU's plan comes from: its measured row in the program's table, or the plan for CPUs
// never measured.
constexpr ReadPlan kSkylakeSpPlan = {256 * kKiB, 1};
constexpr ReadPlan kZen4Plan = {512 * kKiB, 3};
constexpr ReadPlan kZen5Plan = {512 * kKiB, 1};
constexpr ReadPlan kUnmeasured = {512 * kKiB, 2};

std::vector<PlanCase> plan_cases() {
  const auto row = [](const char* name, const char* kernel, ReadPlan reads) {
    return PlanCase{name, recorded(name).report, kernel, reads};
  };
  return {
      row("Nehalem", "sse2", kUnmeasured),
      row("Haswell", "avx2", kUnmeasured),
      row("Skylake (", "avx2", kUnmeasured),
      row("Skylake-SP", "avx512bw", kSkylakeSpPlan),  // AVX-512BW without VBMI
      row("Cascade Lake", "avx512bw", kSkylakeSpPlan),
      row("Knights Landing", "avx2", kUnmeasured),  // AVX-512F without BW
      row("Ice Lake-SP", "avx512vbmi", kUnmeasured),
      row("Ice Lake (", "avx512vbmi", kUnmeasured),
      row("Tiger Lake", "avx512vbmi", kUnmeasured),
      row("Sapphire Rapids", "avx512vbmi", kUnmeasured),
      row("Alder Lake", "avx2", kUnmeasured),
      row("Zen 2", "avx2", kUnmeasured),
      row("Zen 3", "avx2", kUnmeasured),
      row("Zen 4 (", "avx512vbmi", kZen4Plan),
      row("Zen 4 client", "avx512vbmi", kZen4Plan),
      row("Zen 5", "avx512vbmi", kZen5Plan),
      {"Zen 4 under a system that saves no AVX-512 state",
       without_avx512_state(recorded("Zen 4 (").report), "avx2", kZen4Plan},
      {"Ice Lake-SP under a system that saves no AVX-512 state",
       without_avx512_state(recorded("Ice Lake-SP").report), "avx2", kUnmeasured},
      {"Haswell under a system without XSAVE", without_osxsave(recorded("Haswell").report), "sse2",
       kUnmeasured},
      {"a CPU that says nothing (not x86)", CpuidReport{}, "sse2", kUnmeasured},
  };
}

TEST(read_plan_for, each_recorded_cpu_gets_its_measured_plan_or_the_plan_for_unmeasured_cpus) {
  for (const PlanCase& c : plan_cases()) {
    const ReadPlan reads = read_plan_for(c.cpu);
    EXPECT_EQ(reads.read_size, c.reads.read_size) << c.what;
    EXPECT_EQ(reads.slots, c.reads.slots) << c.what;
    EXPECT_LE(reads.read_size * reads.slots, kReadBufferSize) << c.what;
  }
}

// The kernels are x86-64's: the table's kernel names hold for a build with all of them.
TEST(plan_for, each_recorded_cpu_gets_the_widest_kernel_it_and_its_system_can_run) {
  const auto kernels = compiled_kernels();
  if (kernels.size() != 8 || std::strcmp(kernels.front()->name, "avx512vbmi") != 0) {
    GTEST_SKIP() << "the plans name x86-64's kernels, and this build has others";
  }
  for (const PlanCase& c : plan_cases()) {
    EXPECT_STREQ(plan_for(c.cpu, kernels).kernel->name, c.kernel) << c.what;
  }
}

}  // namespace
}  // namespace validatequodlet
