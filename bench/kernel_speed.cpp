// SPDX-License-Identifier: MIT
// Speed of one scan kernel, in a process of its own (on some CPUs AVX2 code runs slower after
// AVX-512 code in the same process): GB/s (1e9 bytes a second) and bytes per cycle over a clean
// 256 KiB block, repeated in the L2 cache, where a read's bytes are when the run scans them, and
// at the start of a page, where the tool's reads put them (its read slots are page-aligned). The
// core's clock is measured here too, with a chain of dependent additions (one a cycle), since a
// virtual machine's perf counters and stated frequency cannot be trusted: right after each round
// of the kernel (the clock it runs at, which bytes per cycle use) and again once it is done; and
// independent additions a cycle, fewer than the core issues when another thread shares it.
//   kernel_speed                                  lists the kernels this CPU runs
//   kernel_speed --needs                          lists every kernel built in, each with the
//                                                 CPU features it needs, joined by commas
//                                                 ("-" for none)
//   kernel_speed KERNEL KIND RULE                 one line of figures: KERNEL KIND RULE G "GB/s"
//                                                 B "bytes/cycle at" C "GHz  after it" A "GHz,
//                                                 independent adds" N "per cycle", and
//                                                 "(core shared?)" when N is short of the core's
//                                                 issue width
//   kernel_speed KERNEL KIND RULE --blocks N      scans N blocks and prints nothing useful, for
//                                                 counting instructions under an emulator
//   ... --offset N                                the block N bytes (0-4095) past the start of
//                                                 a page instead, as in a heap block (16 bytes
//                                                 past one): unless N is a multiple of 64,
//                                                 loads split cache lines
// KIND: ordinary (words of 1-12 bytes), one-byte (the densest word starts), long-word (none).
// RULE: a letter (the words begin with it), or "none" (no word may begin with a letter).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "bytes.h"
#include "candidates.h"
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

// Where the block is scanned: `offset` bytes past the start of a page.
constexpr std::size_t kPage = 4096;
alignas(kPage) unsigned char block_storage[256 * 1024 + kPage];

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double seconds_between(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double>(end - start).count();
}

// The core's clock, by chains of dependent additions (one a cycle), and how many independent
// additions it issues a cycle: fewer than its issue width when another thread shares the core.
struct ClockProbe {
  double clock;  // cycles a second; 0 where no chain is written for the architecture
  double adds_per_cycle;
};

#if defined(__x86_64__)
#define VQ_ADD(operand) "add $1, %" #operand "\n\t"
// Every x86-64 core with AVX2 (Haswell, Zen and later) has at least four integer ALUs.
constexpr double kIssueWidth = 4;
#elif defined(__aarch64__)
#define VQ_ADD(operand) "add %" #operand ", %" #operand ", #1\n\t"
constexpr double kIssueWidth = 3;  // Neoverse N1's integer ALUs; later cores have more
#endif

#ifdef VQ_ADD
// 64 additions to one register, and 64 over eight: so many a loop pass that the loop's own
// counter and branch take few of the ALUs' slots.
#define VQ_ADD4(operand) VQ_ADD(operand) VQ_ADD(operand) VQ_ADD(operand) VQ_ADD(operand)
#define VQ_ADD16(operand) VQ_ADD4(operand) VQ_ADD4(operand) VQ_ADD4(operand) VQ_ADD4(operand)
#define VQ_ADD_EACH VQ_ADD(0) VQ_ADD(1) VQ_ADD(2) VQ_ADD(3) VQ_ADD(4) VQ_ADD(5) VQ_ADD(6) VQ_ADD(7)

// About 5 microseconds: short beside a round, long beside the clock's own reading.
constexpr int kChainAdds = 16384;

void dependent_adds() {
  unsigned long value = 0;
  for (int i = 0; i < kChainAdds / 64; ++i) {
    asm volatile(VQ_ADD16(0) VQ_ADD16(0) VQ_ADD16(0) VQ_ADD16(0) : "+r"(value));
  }
}

// Eight chains side by side: as many additions a cycle as the core has ALUs for this thread.
constexpr int kIndependentAdds = 4 * kChainAdds;

void independent_adds() {
  unsigned long a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0;
  for (int i = 0; i < kIndependentAdds / 64; ++i) {
    asm volatile(VQ_ADD_EACH VQ_ADD_EACH VQ_ADD_EACH VQ_ADD_EACH VQ_ADD_EACH VQ_ADD_EACH VQ_ADD_EACH
                     VQ_ADD_EACH
                 : "+r"(a), "+r"(b), "+r"(c), "+r"(d), "+r"(e), "+r"(f), "+r"(g), "+r"(h));
  }
}
#undef VQ_ADD4
#undef VQ_ADD16
#undef VQ_ADD_EACH
#undef VQ_ADD

ClockProbe probe_clock() {
  const auto start = Clock::now();
  dependent_adds();
  const auto chained = Clock::now();
  independent_adds();
  const auto end = Clock::now();
  const double clock = kChainAdds / seconds_between(start, chained);
  return {clock, kIndependentAdds / seconds_between(chained, end) / clock};
}
#else
constexpr double kIssueWidth = 0;
ClockProbe probe_clock() { return {0, 0}; }
#endif

struct Speed {
  double seconds_per_call;
  ClockProbe during;  // probed right after each round, while the clock is still the work's
};

// The median of 15 rounds of about 20 ms each, a clock probe of a few microseconds right after
// each round: some cores run 512-bit code at a lower clock, and keep it for milliseconds after.
template <typename Work>
Speed measure(Work work) {
  std::size_t calls = 1;
  for (;;) {  // enough calls for a round of 20 ms
    const auto start = Clock::now();
    for (std::size_t i = 0; i < calls; ++i) work();
    if (Clock::now() - start > std::chrono::milliseconds(20)) break;
    calls *= 2;
  }
  std::vector<double> rounds, clocks, adds_per_cycle;
  for (int round = 0; round < 15; ++round) {
    const auto start = Clock::now();
    for (std::size_t i = 0; i < calls; ++i) work();
    rounds.push_back(seconds_between(start, Clock::now()) / calls);
    const ClockProbe probe = probe_clock();
    clocks.push_back(probe.clock);
    adds_per_cycle.push_back(probe.adds_per_cycle);
  }
  return {median(rounds), {median(clocks), median(adds_per_cycle)}};
}

// The clock once the work is over: probes for 300 ms, long after any lower clock of the work has
// been left (the figure this benchmark once gave bytes per cycle at).
double clock_after_the_work() {
  std::vector<double> clocks;
  for (const auto start = Clock::now(); Clock::now() - start < std::chrono::milliseconds(300);) {
    clocks.push_back(probe_clock().clock);
  }
  return median(clocks);
}

int usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [--needs | KERNEL ordinary|one-byte|long-word LETTER|none [--offset N] "
               "[--blocks N]]\n",
               program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const CpuFeatures usable = usable_features(read_cpu());
  if (argc == 1) {
    for (const ScanKernel* kernel : kernels::every_kernel()) {
      if (usable.includes(kernel->needs)) std::printf("%s\n", kernel->name);
    }
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--needs") == 0) {
    for (const ScanKernel* kernel : kernels::every_kernel()) {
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
  if (argc < 4 || argc % 2 != 0) return usage(argv[0]);
  long blocks = -1;  // -1: time the kernel rather than count its work
  std::size_t offset = 0;
  for (int i = 4; i < argc; i += 2) {
    if (std::strcmp(argv[i], "--blocks") == 0) {
      blocks = std::atol(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--offset") == 0) {
      offset = std::strtoul(argv[i + 1], nullptr, 10);
      if (offset >= kPage) return usage(argv[0]);
    } else {
      return usage(argv[0]);
    }
  }
  const std::string name = argv[1], kind = argv[2], rule_text = argv[3];
  if (kind != "ordinary" && kind != "one-byte" && kind != "long-word") return usage(argv[0]);
  const bool no_letter = rule_text == "none";
  if (!no_letter && (rule_text.size() != 1 || rule_text[0] < 'a' || rule_text[0] > 'z')) {
    return usage(argv[0]);
  }
  const Rule rule = no_letter ? no_letter_rule() : letter_rule(rule_text[0]);
  const ScanKernel* kernel = nullptr;
  for (const ScanKernel* candidate : kernels::every_kernel()) {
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

  const std::vector<unsigned char> clean = clean_block(kind, rule);
  const std::span<unsigned char> block(block_storage + offset, clean.size());
  std::copy(clean.begin(), clean.end(), block.begin());
  std::size_t found = 0;  // printed, so that no call can be left out
  auto scan = [&] { found += kernel->scan(block.data(), block.size(), true, rule); };
  if (blocks >= 0) {
    for (; blocks > 0; --blocks) scan();
    std::printf("%zu\n", found);
    return 0;
  }
  const Speed speed = measure(scan);
  const double bytes_per_second = block.size() / speed.seconds_per_call;
  const double clock = speed.during.clock;
  std::printf("%-10s %-10s %-9s %7.1f GB/s", kernel->name, kind.c_str(),
              no_letter ? "no letter" : ("letter " + rule_text).c_str(), bytes_per_second / 1e9);
  if (clock > 0) {
    std::printf(
        "  %5.2f bytes/cycle at %.2f GHz  after it %.2f GHz, independent adds %.2f per cycle",
        bytes_per_second / clock, clock / 1e9, clock_after_the_work() / 1e9,
        speed.during.adds_per_cycle);
    if (speed.during.adds_per_cycle < 0.9 * kIssueWidth) std::printf("  (core shared?)");
  }
  std::printf("%s\n", found % block.size() == 0 ? "" : "  (the block was not clean)");
  return 0;
}
