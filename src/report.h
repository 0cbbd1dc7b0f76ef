// SPDX-License-Identifier: MIT
// Every text the program prints, and the buffered writer that carries them to standard output.
// The report is fixed text: the same files always give the same bytes.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "scan.h"

namespace validatequodlet {

class Report {
 public:
  // Writes to the file descriptor `fd` (standard output in the program). The program writes one
  // report at a time, and its buffer is in static storage, so that no stack limit or refused
  // allocation can touch it.
  explicit Report(int fd) : fd_(fd) {}
  ~Report() { flush(); }
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  void banner();
  void open_failure(std::string_view file_name);
  void read_failure(std::string_view file_name);
  void pass();

  // The failure block comes in three steps so that a word of any length streams through
  // without being held: the head, the word's bytes in as many pieces as it takes, the tail.
  void begin_failure(std::string_view file_name);
  void echo_word(std::span<const unsigned char> bytes);
  void end_failure(Rule rule, unsigned char first_byte);

  void flush();

  // True once a write has failed for good: nobody can receive the rest of the report.
  bool output_gone() const { return output_gone_; }

 private:
  void put(std::string_view bytes);
  void write_out(const char* data, std::size_t size);

  int fd_;
  // Set once a write fails for good (closed pipe, full disk, file too large, a hang-up).
  bool output_gone_ = false;
  std::size_t used_ = 0;
};

}  // namespace validatequodlet
