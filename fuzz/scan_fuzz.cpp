// SPDX-License-Identifier: MIT
// Fuzz target: every scan kernel this CPU runs, and their builds over SIMDe where linked in,
// against the reference loops, on arbitrary bytes cut into blocks at arbitrary points.
// Invariants, for every input:
//   1. on every block, with either carried whitespace flag and the input's rule, each kernel
//      returns exactly what the reference loop returns;
//   2. that answer is never past the block's end;
//   3. scanning the blocks in turn, carrying whether the last byte was whitespace, finds the
//      same first offending word as scanning the whole input at once;
//   4. no kernel reads outside its block: each block is copied into an allocation of exactly
//      its size, so the address sanitizer sees any read past either end;
//   5. each kernel's word_length, from the block's first byte and from every word's first byte
//      (every start the program may ask from: an offending word's, or a word that runs on from
//      the block before) to the block's end, returns what the reference returns, and reads
//      nothing outside the aligned 64-byte chunks that hold the block's bytes.
// Input: byte 0 picks the rule (0: no letter allowed, n: the letter 'a' + n % 26), bytes 1 and 2
// the block size (1..4096, little-endian, modulo 4096), the rest is the text. Blocks that long
// reach every kernel's group loop.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>  // std::align_val_t
#include <vector>

#include "bytes.h"
#include "candidates.h"
#include "cpu.h"
#include "kernels/kernel.h"
#include "kernels/kernels.h"
#include "plan.h"
#if VALIDATEQUODLET_SIMDE_KERNELS
#include "simde_kernels.h"
#endif

namespace {

using validatequodlet::Rule;
using validatequodlet::ScanKernel;

// Every kernel to compare with the reference: those this CPU runs, and the SIMDe builds.
std::vector<ScanKernel> kernels_to_compare() {
  const validatequodlet::CpuFeatures usable =
      validatequodlet::usable_features(validatequodlet::read_cpu());
  std::vector<ScanKernel> kernels;
  for (const ScanKernel* kernel : validatequodlet::kernels::every_kernel()) {
    if (usable.includes(kernel->needs)) kernels.push_back(*kernel);
  }
#if VALIDATEQUODLET_SIMDE_KERNELS
  for (const ScanKernel* kernel : validatequodlet::simde_kernels()) kernels.push_back(*kernel);
#endif
  return kernels;
}

void fail(const char* what, const char* kernel = "") {
  std::fprintf(stderr, "invariant broken: %s%s\n", what, kernel);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<ScanKernel> kernels = kernels_to_compare();
  if (size < 3) return 0;
  const Rule rule = data[0] == 0 ? validatequodlet::no_letter_rule()
                                 : validatequodlet::letter_rule('a' + data[0] % 26);
  const std::size_t block_size = 1 + (data[1] | std::size_t{data[2]} << 8) % 4096;
  const unsigned char* text = data + 3;
  const std::size_t text_size = size - 3;

  const std::size_t whole = validatequodlet::scan_byte_by_byte(text, text_size, true, rule);
  std::size_t found = text_size;
  bool after_space = true;
  for (std::size_t offset = 0; offset < text_size; offset += block_size) {
    const std::size_t length = std::min(block_size, text_size - offset);
    const auto block = std::make_unique<unsigned char[]>(length);
    std::memcpy(block.get(), text + offset, length);
    for (const bool carry : {after_space, !after_space}) {
      const std::size_t expected =
          validatequodlet::scan_byte_by_byte(block.get(), length, carry, rule);
      if (expected > length) fail("reference answer past the block");
      for (const ScanKernel& kernel : kernels) {
        if (kernel.scan(block.get(), length, carry, rule) != expected)
          fail("scan of ", kernel.name);
      }
    }
    // A word-end finder may read the rest of an aligned chunk that holds a byte of its range
    // (AVX2 loads a partial chunk by 4-byte words, SIMDe's emulation of that load reads the whole
    // chunk): such a chunk lies in one page, so nothing that could fault is read. Its copy of the
    // block fills whole aligned 64-byte chunks, with word bytes after the block, which must not
    // count.
    const std::size_t chunked_size = (length + 63) / 64 * 64;
    // (Aligned new, as Windows' C library has no aligned_alloc; it throws rather than fail.)
    const auto aligned_delete = [](unsigned char* p) {
      ::operator delete (p, std::align_val_t{64});
    };
    const std::unique_ptr<unsigned char, decltype(aligned_delete)> chunked(
        static_cast<unsigned char*>(::operator new (chunked_size, std::align_val_t{64})),
        aligned_delete);
    std::memcpy(chunked.get(), block.get(), length);
    std::memset(chunked.get() + length, 'x', chunked_size - length);
    for (std::size_t start = 0; start < length; ++start) {
      if (start > 0 && (!validatequodlet::is_space(block[start - 1]) ||
                        validatequodlet::is_space(block[start]))) {
        continue;  // not a word's first byte
      }
      const unsigned char* word = chunked.get() + start;
      const std::size_t expected = validatequodlet::word_length_byte_by_byte(word, length - start);
      for (const ScanKernel& kernel : kernels) {
        if (kernel.word_length(word, length - start) != expected)
          fail("word_length of ", kernel.name);
      }
    }
    const std::size_t hit =
        validatequodlet::scan_byte_by_byte(block.get(), length, after_space, rule);
    if (hit < length) {
      found = offset + hit;
      break;
    }
    after_space = validatequodlet::is_space(block[length - 1]);
  }
  if (found != whole) fail("blocks and whole input disagree");
  return 0;
}
