// SPDX-License-Identifier: MIT
// Candidate kernels: written for a CPU that no machine here has, and chosen by no plan until
// measured there (bench/measure_cpu.sh runs every kernel a CPU runs, candidates among them).
// Each needs what the program's kernel it varies needs, or more, and is built where that one
// is; the tests, the fuzz target and the benchmarks link them, and the tool does not.
#pragma once

#include <iterator>  // std::begin, std::end
#include <span>
#include <vector>

#include "kernels/kernels.h"

namespace VALIDATEQUODLET_KERNELS_NAMESPACE {

#if VALIDATEQUODLET_AVX512BW_KERNEL
extern const ScanKernel avx512bw_kmask;  // avx512bw_kmask.cpp: for Skylake-SP
inline constexpr const ScanKernel* kCandidates[] = {&avx512bw_kmask};
#else
inline constexpr std::span<const ScanKernel* const> kCandidates{};
#endif

// Every kernel the build has: the program's list (kernels.h), then the candidates.
inline std::vector<const ScanKernel*> every_kernel() {
  std::vector<const ScanKernel*> every(std::begin(kWidestFirst), std::end(kWidestFirst));
  every.insert(every.end(), std::begin(kCandidates), std::end(kCandidates));
  return every;
}

}  // namespace VALIDATEQUODLET_KERNELS_NAMESPACE
