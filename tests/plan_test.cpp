// SPDX-License-Identifier: MIT
// The probe and the choice of kernel and read plan for real CPUs, from their recorded CPUID
// answers: report_from() run over a recorded CPU's registers (and failing the test if it asks what
// the CPU would fault on or answer with junk), the decoding of vendor, family, model and features
// against values worked out by hand from each dump, and the plan each CPU gets. No CPU at hand is
// needed, so the choice for a CPU that no machine here has (AVX without AVX2, AVX-512 without
// VBMI, AVX-512F without BW, a system that saves less state than the CPU has) is checked too, in
// every build, whatever kernels it has.
#include "plan.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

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

// The CPU that the recorded instructions below answer for. A real CPU answers a leaf above its
// highest with other words and faults on XGETBV where OSXSAVE is clear: either is a failure here.
const CpuidDump* answering = nullptr;

CpuidRegisters recorded_cpuid(std::uint32_t leaf, std::uint32_t subleaf) {
  const CpuidDump& cpu = *answering;
  if (leaf > cpu.leaf0.eax) {
    ADD_FAILURE() << "CPUID leaf " << leaf << " asked of a CPU whose highest is " << cpu.leaf0.eax;
  }
  if (leaf == 0) return cpu.leaf0;
  if (leaf == 1) return cpu.leaf1;
  if (leaf == 7 && subleaf == 0) return cpu.leaf7;
  ADD_FAILURE() << "CPUID leaf " << leaf << " subleaf " << subleaf << " is not recorded";
  return {};
}

std::uint64_t recorded_xgetbv(std::uint32_t xcr) {
  if ((answering->leaf1.ecx >> 27 & 1) == 0) ADD_FAILURE() << "XGETBV run with OSXSAVE clear";
  if (xcr != 0) ADD_FAILURE() << "XGETBV asked for XCR" << xcr;
  return answering->xcr0;
}

// What the program makes of a CPU that answers as `cpu` does.
CpuidReport probe(const CpuidDump& cpu) {
  answering = &cpu;
  const CpuidReport report = report_from({recorded_cpuid, recorded_xgetbv});
  answering = nullptr;
  return report;
}

TEST(cpu_report, decodes_vendor_family_model_and_features_as_worked_out_by_hand) {
  for (const RecordedCpu& cpu : kRecordedCpus) {
    SCOPED_TRACE(cpu.name);
    const CpuidReport report = probe(cpu.dump);
    EXPECT_STREQ(report.vendor, cpu.vendor);
    EXPECT_EQ(cpu_family(report), cpu.family);
    EXPECT_EQ(cpu_model(report), cpu.model);
    const CpuFeatures usable = usable_features(report);
    const auto has = [&](std::uint32_t feature) { return (usable.bits & feature) != 0; };
    EXPECT_EQ(has(CpuFeatures::kAvx2), cpu.avx2);
    EXPECT_EQ(has(CpuFeatures::kAvx512f), cpu.avx512f);
    EXPECT_EQ(has(CpuFeatures::kAvx512bw), cpu.avx512bw);
    EXPECT_EQ(has(CpuFeatures::kAvx512vbmi), cpu.avx512vbmi);
    EXPECT_EQ(has(CpuFeatures::kBmi1), cpu.bmi1);
    EXPECT_EQ(has(CpuFeatures::kBmi2), cpu.bmi2);
  }
}

// A recorded CPU under a system that saves less state than the CPU supports (XCR0): x87, SSE
// and AVX (a kernel booted without AVX-512 support, a hypervisor that hides it), or x87 and SSE
// alone, where no AVX instruction may run at all.
CpuidDump saving_only(std::uint64_t xcr0, CpuidDump cpu) {
  cpu.xcr0 = xcr0;
  return cpu;
}
constexpr std::uint64_t kX87SseAvxState = 0x7, kX87SseState = 0x3;

// The same CPU where the system has not enabled XSAVE at all (OSXSAVE clear): no AVX of any kind.
CpuidDump without_osxsave(CpuidDump cpu) {
  cpu.leaf1.ecx &= ~(1u << 27);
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
constexpr ReadPlan kUnmeasured = {512 * kKiB, 1};

// The kernel names are those of x86-64's kernels (x86_64_kernels() below).
std::vector<PlanCase> plan_cases() {
  const auto row = [](const char* name, const char* kernel, ReadPlan reads) {
    return PlanCase{name, probe(recorded(name).dump), kernel, reads};
  };
  const auto variant = [](std::string what, const CpuidDump& cpu, const char* kernel,
                          ReadPlan reads) {
    return PlanCase{what, probe(cpu), kernel, reads};
  };
  return {
      row("Pentium 4", "sse2", kUnmeasured),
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
      row("Piledriver", "sse2", kUnmeasured),  // AVX and BMI1 without AVX2
      row("Zen 2", "avx2", kUnmeasured),
      row("Zen 3", "avx2", kUnmeasured),
      row("Zen 4 (", "avx512vbmi", kZen4Plan),
      row("Zen 4 client", "avx512vbmi", kZen4Plan),
      row("Zen 5", "avx512vbmi", kZen5Plan),
      variant("Zen 4 under a system that saves no AVX-512 state",
              saving_only(kX87SseAvxState, recorded("Zen 4 (").dump), "avx2", kZen4Plan),
      variant("Ice Lake-SP under a system that saves no AVX-512 state",
              saving_only(kX87SseAvxState, recorded("Ice Lake-SP").dump), "avx2", kUnmeasured),
      variant("Haswell under a system that saves x87 and SSE state alone",
              saving_only(kX87SseState, recorded("Haswell").dump), "sse2", kUnmeasured),
      variant("Haswell under a system without XSAVE", without_osxsave(recorded("Haswell").dump),
              "sse2", kUnmeasured),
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

// x86-64's kernels as plan_for() sees them, names and needs alone (it runs no scan), so that the
// choice is checked in every build: one with other kernels, fewer, or none of these.
std::vector<ScanKernel> x86_64_kernels() {
  const auto kernel = [](const char* name, std::uint32_t needs) {
    return ScanKernel{name, CpuFeatures{needs}, 0, nullptr, nullptr};
  };
  constexpr std::uint32_t kAvx512 =
      CpuFeatures::kAvx512f | CpuFeatures::kAvx512bw | CpuFeatures::kBmi1 | CpuFeatures::kBmi2;
  return {kernel("avx512vbmi", kAvx512 | CpuFeatures::kAvx512vbmi), kernel("avx512bw", kAvx512),
          kernel("avx2", CpuFeatures::kAvx2), kernel("sse2", 0), kernel("portable", 0)};
}

TEST(plan_for, each_recorded_cpu_gets_the_widest_kernel_it_and_its_system_can_run) {
  const std::vector<ScanKernel> kernels = x86_64_kernels();
  std::vector<const ScanKernel*> widest_first;
  for (const ScanKernel& kernel : kernels) widest_first.push_back(&kernel);
  for (const PlanCase& c : plan_cases()) {
    EXPECT_STREQ(plan_for(c.cpu, widest_first).kernel->name, c.kernel) << c.what;
  }
}

// The list above stands for the real kernels: where this build has one of them, it needs the same.
TEST(compiled_kernels, need_what_the_choice_is_tested_with) {
  for (const ScanKernel* built : compiled_kernels()) {
    for (const ScanKernel& stand_in : x86_64_kernels()) {
      if (std::string_view(built->name) == stand_in.name) {
        EXPECT_EQ(built->needs.bits, stand_in.needs.bits) << built->name;
      }
    }
  }
}

// Widest first, as plan_for() takes the first kernel the CPU runs: a kernel that needs all that an
// earlier one needs would never be chosen, as the earlier one runs wherever it does. So each
// kernel's needs leave out something an earlier kernel needs; and the last is the portable
// kernel, which needs nothing, for any CPU, the one exempt (on x86-64, SSE2 needs nothing too).
TEST(compiled_kernels, are_widest_first_each_chosen_somewhere_and_end_with_the_portable_one) {
  const auto kernels = compiled_kernels();
  ASSERT_FALSE(kernels.empty());
  EXPECT_STREQ(kernels.back()->name, "portable");
  EXPECT_EQ(kernels.back()->needs.bits, 0u);
  for (std::size_t later = 1; later + 1 < kernels.size(); ++later) {
    for (std::size_t earlier = 0; earlier < later; ++earlier) {
      EXPECT_FALSE(kernels[later]->needs.includes(kernels[earlier]->needs))
          << kernels[later]->name << " is never chosen: " << kernels[earlier]->name
          << " comes first and needs no more";
    }
  }
}

}  // namespace
}  // namespace validatequodlet
