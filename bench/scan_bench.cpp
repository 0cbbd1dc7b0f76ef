// SPDX-License-Identifier: MIT
// Bytes per second of each scan kernel, and of the reference loop, over a clean 256 KiB block
// (the run's read size) of ordinary words, one-byte words, or one long word, under both rules.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "scan.h"

namespace {

using validatequodlet::Rule;

// Every word starts with a byte the rule permits, so a scan has to cross the whole block. The
// fixed seed gives the same bytes for the same kind and rule on each run.
std::vector<unsigned char> clean_block(const std::string& kind, Rule rule) {
  const std::size_t size = 256 * 1024;
  const unsigned char start = validatequodlet::is_letter_rule(rule) ? rule.letter : '7';
  std::vector<unsigned char> block;
  std::mt19937 random(7);
  while (block.size() < size) {
    if (kind == "one-byte") {
      block.push_back(start);
      block.push_back(' ');
    } else if (kind == "long-word") {
      // With no whitespace after it, 'q' never starts a word, though it would offend under either
      // rule if it did.
      block.push_back(block.empty() ? start : 'q');
    } else {
      block.push_back(start);
      for (unsigned n = random() % 12; n > 0; --n) block.push_back('a' + random() % 26);
      block.push_back(" \n\t"[random() % 3]);
    }
  }
  // The last word can overshoot by up to 12 bytes; cutting it keeps its first byte, so the block
  // still passes.
  block.resize(size);
  return block;
}

void scan(benchmark::State& state, validatequodlet::ScanFunction* find,
          const std::vector<unsigned char>& block, Rule rule) {
  for (auto _ : state) {
    // Keeps the otherwise unused result alive, so the compiler cannot drop the call being timed.
    benchmark::DoNotOptimize(find(block.data(), block.size(), true, rule));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<validatequodlet::ScanKernel> kernels;
  for (const auto& kernel : validatequodlet::compiled_kernels()) {
    if (validatequodlet::cpu_has(kernel.needs)) kernels.push_back(kernel);
  }
  kernels.push_back(
      {"reference", validatequodlet::CpuFeature::none, 1, validatequodlet::scan_byte_by_byte});
  static std::vector<std::vector<unsigned char>> blocks;  // kept alive for the benchmarks
  // Three kinds times two rules make 6 blocks, within the 16 reserved, so push_back never
  // reallocates and the references registered below stay valid.
  blocks.reserve(16);
  for (const char* kind : {"ordinary", "one-byte", "long-word"}) {
    for (const Rule rule : {validatequodlet::letter_rule('m'), validatequodlet::no_letter_rule()}) {
      blocks.push_back(clean_block(kind, rule));
      for (const auto& kernel : kernels) {
        const std::string name = std::string(kernel.name) + "/" + kind + "/" +
                                 (validatequodlet::is_letter_rule(rule) ? "letter" : "no-letter");
        benchmark::RegisterBenchmark(name.c_str(), scan, kernel.scan, std::cref(blocks.back()),
                                     rule);
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  // The registered scans run only here, after the loops above have finished, and read the blocks
  // through those references.
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
