// SPDX-License-Identifier: MIT
// Every text the program prints, in the order and with the flushes the report needs, written to
// the program's one Output. The report is fixed text: the same files always give the same bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "bytes.h"
#include "output.h"
#include "terminal_utf8.h"

namespace validatequodlet {

// How a misplaced word reaches the output: whole and exactly as read, which is what scripts
// read, or, for a person at a UTF-8 terminal, its first kEchoColumns columns with its controls,
// blanks, invisible characters and malformed bytes spelled out (terminal_utf8.h says which) and
// the number of bytes left out, so that a word cannot move the cursor, clear the screen, scroll
// the verdict away or draw a report of its own.
enum class WordEcho { as_read, controls_visible };

// On a terminal, the most columns a word's echo takes, counted as one for each byte shown as it
// is and four for each byte spelled out (two for a backslash), which no character's width
// exceeds. With the longest head, marker and tail the failure block is then three rows at 80
// columns, whatever the count: "Test Failed", and 26 + 64 + 43 + 27 columns (a lettered file)
// or 32 + 64 + 43 + 20 (the default file).
inline constexpr std::size_t kEchoColumns = 64;

class Report {
 public:
  explicit Report(Output& output, WordEcho word_echo = WordEcho::as_read)
      : output_(output), word_echo_(word_echo) {}
  ~Report() { output_.flush(); }
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  void banner();  // written out at once, so that output_gone() tells whether anyone reads
  void open_failure(std::string_view file_name);
  void read_failure(std::string_view file_name);
  void pass();

  // The failure block comes in three steps so that a word of any length streams through
  // without being held: the head, the word's bytes in as many pieces as it takes, the tail.
  // On a terminal a character split between two pieces is judged whole, and once the echo's
  // columns are spent the rest is counted, not shown: the marker "[... " goes out at once, and
  // the count, "N more bytes]", when the word has ended.
  void begin_failure(std::string_view file_name);
  void echo_word(std::span<const unsigned char> bytes);
  void end_failure(Rule rule, unsigned char first_byte);

  // True once nobody can receive the rest of the report.
  bool output_gone() const { return output_.gone(); }
  // The same, asking the system afresh whether the output's reader has left.
  bool ask_output_gone() { return output_.ask_gone(); }

  // How much of a word running on past its block to read at a time, for reads of `read_size`
  // otherwise: what the output takes fastest.
  std::size_t word_read_size(std::size_t read_size) const {
    const std::size_t fastest = output_.fastest_read_to_pass_on();
    return fastest != 0 && fastest < read_size ? fastest : read_size;
  }

 private:
  void file_failure(std::string_view what, std::string_view file_name);
  void put_spelled_out(std::span<const unsigned char> bytes);
  void put_spelled_out(unsigned char byte);
  void put_carried_spelled_out();
  bool fits(std::size_t columns);
  void put_count(std::uint64_t count);
  void cut_echo(std::span<const unsigned char> bytes, std::size_t run_start, std::size_t cut_at);

  Output& output_;
  WordEcho word_echo_;
  // On a terminal: where the word's UTF-8 stands, and the bytes of a character begun in an
  // earlier piece and not yet complete (at most three).
  TerminalUtf8 utf8_;
  std::array<unsigned char, 3> carried_{};
  std::size_t carried_size_ = 0;
  // On a terminal: the columns the echo may still take, and once they are spent, the bytes of
  // the word not shown.
  std::size_t columns_left_ = kEchoColumns;
  bool cut_ = false;
  std::uint64_t bytes_not_shown_ = 0;
};

}  // namespace validatequodlet
