// SPDX-License-Identifier: MIT
// Speed of one scan kernel, in a process of its own (on some CPUs AVX2 code runs slower after
// AVX-512 code in the same process): GB/s (1e9 bytes a second) and bytes per cycle over a clean
// 256 KiB block, repeated in the L2 cache, where a read's bytes are when the run scans them. The
// core's clock is measured here too, with a chain of dependent additions (one a cycle), since a
// virtual machine's perf counters and stated frequency cannot be trusted.
//   kernel_speed                                  lists the kernels this CPU runs
//   kernel_speed --needs                          lists every kernel built in, each with the
//                                                 CPU features it needs, joined by commas
//                                                 ("-" for none)
//   kernel_speed KERNEL KIND RULE                 one line of figures
//   kernel_speed KERNEL KIND RULE --blocks N      scans N blocks and prints nothing useful, for
//                                                 counting instructions under an emulator
// KIND: ordinary (words of 1-12 bytes), one-byte (the densest word starts), long-word (none).
// RULE: a letter (the words begin with it), or "none" (no word may begin with a letter).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bytes.h"
#include "cpu.h"
#include "kernels/kernel.h"
#include "plan.h"

namespace {

using namespace validatequodlet;
using Clock = std::chrono::steady_clock;

std::vector<unsigned char> clean_block(const std::string& kind, Rule rule) {
  const std::size_t size = 256 * 1024;
  const unsigned char start = is_letter_rule(rule) ? rule.letter : '7';
  std::vector<unsigned char> block;
  std::mt19937 random(7);
  while (block.size() < size) {
    if (kind == "one-byte") {
      block.push_back(start);
      block.push_back(' ');
    } else if (kind == "long-word") {
      block.push_back(block.empty() ? start : 'q');
    } else {
      const bool upper = is_letter_rule(rule) && random() % 2;
      block.push_back(upper ? static_cast<unsigned char>(start - 0x20) : start);
      for (unsigned n = random() % 12; n > 0; --n) block.push_back('a' + random() % 26);
      block.push_back(" \n\t"[random() % 3]);
    }
  }
  block.resize(size);
  return block;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Seconds per call of `work`, the median of 15 rounds of about 20 ms each.
template <typename Work>
double seconds_per_call(Work work) {
  std::size_t calls = 1;
  for (;;) {  // enough calls for a round of 20 ms
    const auto start = Clock::now();
    for (std::size_t i = 0; i < calls; ++i) work();
    if (Clock::now() - start > std::chrono::milliseconds(20)) break;
    calls *= 2;
  }
  std::vector<double> rounds;
  for (int round = 0; round < 15; ++round) {
    const auto start = Clock::now();
    for (std::size_t i = 0; i < calls; ++i) work();
    rounds.push_back(std::chrono::duration<double>(Clock::now() - start).count() / calls);
  }
  return median(rounds);
}

// Cycles a second: 4096 dependent additions take 4096 cycles on any core this runs on. 0 where
// no such chain is written for the architecture.
double measured_clock() {
#if defined(__x86_64__) || defined(__aarch64__)
  const double seconds = seconds_per_call([] {
    unsigned long value = 0;
    for (int i = 0; i < 256; ++i) {
#if defined(__x86_64__)
#define VQ_ADD "add $1, %0\n\t"
#else
#define VQ_ADD "add %0, %0, #1\n\t"
#endif
      asm volatile(VQ_ADD VQ_ADD VQ_ADD VQ_ADD VQ_ADD VQ_ADD VQ_ADD VQ_ADD VQ_ADD VQ_ADD VQ_ADD
                       VQ_ADD VQ_ADD VQ_ADD VQ_ADD VQ_ADD
                   : "+r"(value));
#undef VQ_ADD
    }
  });
  return 4096 / seconds;
#else
  return 0;
#endif
}

int usage(const char* program) {
  std::fprintf(
      stderr, "usage: %s [--needs | KERNEL ordinary|one-byte|long-word LETTER|none [--blocks N]]\n",
      program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const CpuFeatures usable = usable_features(read_cpu());
  if (argc == 1) {
    for (const ScanKernel* kernel : compiled_kernels()) {
      if (usable.includes(kernel->needs)) std::printf("%s\n", kernel->name);
    }
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--needs") == 0) {
    for (const ScanKernel* kernel : compiled_kernels()) {
      std::string features;
      for (int i = 0; i < CpuFeatures::kCount; ++i) {
        if ((kernel->needs.bits >> i & 1) == 0) continue;
        if (!features.empty()) features += ',';
        features += feature_name(i);
      }
      std::printf("%s %s\n", kernel->name, features.empty() ? "-" : features.c_str());
    }
    return 0;
  }
  if (argc != 4 && argc != 6) return usage(argv[0]);
  const std::string name = argv[1], kind = argv[2], rule_text = argv[3];
  if (kind != "ordinary" && kind != "one-byte" && kind != "long-word") return usage(argv[0]);
  const bool no_letter = rule_text == "none";
  if (!no_letter && (rule_text.size() != 1 || rule_text[0] < 'a' || rule_text[0] > 'z')) {
    return usage(argv[0]);
  }
  const Rule rule = no_letter ? no_letter_rule() : letter_rule(rule_text[0]);
  const ScanKernel* kernel = nullptr;
  for (const ScanKernel* candidate : compiled_kernels()) {
    if (name == candidate->name && usable.includes(candidate->needs)) kernel = candidate;
  }
  if (name == "reference") {
    static const ScanKernel reference{
        "reference", {}, 1, scan_byte_by_byte, word_length_byte_by_byte};
    kernel = &reference;
  }
  if (kernel == nullptr) {
    std::fprintf(stderr, "%s: no kernel %s that this CPU runs\n", argv[0], argv[1]);
    return 2;
  }

  const std::vector<unsigned char> block = clean_block(kind, rule);
  std::size_t found = 0;  // printed, so that no call can be left out
  auto scan = [&] { found += kernel->scan(block.data(), block.size(), true, rule); };
  if (argc == 6) {
    if (std::strcmp(argv[4], "--blocks") != 0) return usage(argv[0]);
    for (long blocks = std::atol(argv[5]); blocks > 0; --blocks) scan();
    std::printf("%zu\n", found);
    return 0;
  }
  const double bytes_per_second = block.size() / seconds_per_call(scan);
  const double clock = measured_clock();
  std::printf("%-10s %-10s %-9s %7.1f GB/s", kernel->name, kind.c_str(),
              no_letter ? "no letter" : ("letter " + rule_text).c_str(), bytes_per_second / 1e9);
  if (clock > 0) {
    std::printf("  %5.2f bytes/cycle at %.2f GHz", bytes_per_second / clock, clock / 1e9);
  }
  std::printf("%s\n", found % block.size() == 0 ? "" : "  (the block was not clean)");
  return 0;
}
