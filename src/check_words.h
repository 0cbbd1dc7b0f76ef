// SPDX-License-Identifier: MIT
// The word check of one open file: reads it in blocks, finds the first word that breaks the
// file's rule, and writes that word's failure block while the word streams through.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "bytes.h"
#include "kernels/kernel.h"
#include "report.h"
#include "retry.h"

namespace validatequodlet {

enum class ScanOutcome {
  clean,       // the end of the file was reached and every word passed
  failed,      // a word broke the rule; its failure block has been written
  unreadable,  // reading failed before any word broke the rule; nothing has been written
  unheard,     // the output's reader left while the words were clean: reading stopped there
};

// Bytes read between two questions whether the output's reader has left. The question is a
// system call: asked once a MiB it costs 0.23 ms per GiB on an AMD EPYC family 0x1A model 2 (1024
// polls of 226 ns; whole runs into a pipe measured no difference beyond their noise of about
// 1 ms per GiB), and a reader that leaves costs at most a MiB or two more of reading.
inline constexpr std::size_t kReadBetweenAsks = 1024 * 1024;

// `read_some(block)` reads like read(2) from the file: the number of bytes put at the front of
// `block`, 0 at the end of the file, -1 with errno set on an error. Reads land in `slots` in
// turn, slots of `read_size` bytes one after the other (its size a multiple of that); `kernel`
// scans them and finds the end of an offending word. Nothing more is read once a word has
// broken the rule and been echoed, once the report's output is gone while the word streams
// out, or once its reader has left (asked every kReadBetweenAsks bytes of clean words). Memory
// use is `slots` whatever the file holds.
template <typename ReadSome>
ScanOutcome check_words(ReadSome&& read_some, const ScanKernel& kernel,
                        std::span<unsigned char> slots, std::size_t read_size,
                        std::string_view file_name, Rule rule, Report& report) {
  std::span<unsigned char> block;  // where the last read landed
  std::size_t next_slot = 0;
  auto read = [&](std::size_t size) {
    block = slots.subspan(next_slot, size);
    next_slot = (next_slot + read_size) % slots.size();
    return retry_if_interrupted([&] { return read_some(block); });
  };
  bool after_space = true;  // the start of the file counts as following whitespace
  std::size_t read_since_asked = 0;
  for (;;) {
    const std::ptrdiff_t got = read(read_size);
    if (got == 0) return ScanOutcome::clean;
    if (got < 0) return ScanOutcome::unreadable;
    std::span<const unsigned char> data = block.first(static_cast<std::size_t>(got));
    const std::size_t start = kernel.scan(data.data(), data.size(), after_space, rule);
    if (start == data.size()) {
      after_space = is_space(data.back());
      // Nobody would receive the verdict: a passing set would otherwise be read to its end.
      read_since_asked += data.size();
      if (read_since_asked >= kReadBetweenAsks) {
        read_since_asked = 0;
        if (report.ask_output_gone()) return ScanOutcome::unheard;
      }
      continue;
    }

    const unsigned char first_byte = data[start];
    const std::size_t word_read_size = report.word_read_size(read_size);
    report.begin_failure(file_name);
    data = data.subspan(start);
    for (;;) {
      const std::size_t length = kernel.word_length(data.data(), data.size());
      report.echo_word(data.first(length));
      // Once the output is gone nobody can receive the verdict: read no further.
      if (length < data.size() || report.output_gone()) break;
      // The word runs on into the next block. If reading ends or fails here, the word is what
      // could be read of it: the finding stands and its block is finished.
      const std::ptrdiff_t more = read(word_read_size);
      if (more <= 0) break;
      data = block.first(static_cast<std::size_t>(more));
    }
    report.end_failure(rule, first_byte);
    return ScanOutcome::failed;
  }
}

}  // namespace validatequodlet
