// SPDX-License-Identifier: MIT
// Runs one kernel (argv[1]) over `blocks` (argv[2]) clean 256 KiB blocks of ordinary words,
// under the letter rule (argv[3] == "letter") or the no-letter rule; for counting instructions
// under an emulator (bench/kernel_instructions.sh).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "scan.h"
using namespace validatequodlet;
int main(int argc, char** argv) {
  const bool letter = std::strcmp(argv[3], "letter") == 0;
  const Rule rule = letter ? letter_rule('a') : no_letter_rule();
  std::vector<unsigned char> block(256 * 1024);
  for (std::size_t i = 0; i < block.size(); ++i)
    block[i] = (i % 7 == 6) ? ' ' : (letter ? 'a' : '7');
  for (const ScanKernel& k : compiled_kernels()) {
    if (std::strcmp(k.name, argv[1]) != 0) continue;
    std::size_t sum = 0;
    for (int b = 0; b < std::atoi(argv[2]); ++b)
      sum += k.scan(block.data(), block.size(), true, rule);
    std::printf("%s %zu\n", k.name, sum);
  }
}
