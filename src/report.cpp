// SPDX-License-Identifier: MIT
// The report's texts, each piece written to the output where and with the flushes the report
// needs.
#include "report.h"

namespace validatequodlet {
namespace {

std::string_view as_text(std::span<const unsigned char> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// On a terminal a control byte (0x00-0x1F, 0x7F) is shown as \xHH, two lower-case hex digits,
// and a backslash as \\, so that what is shown reads back one way only: a word holding the four
// characters "\x1b" shows as "\\x1b". Bytes from 0x80 up are how UTF-8 text arrives: as they are.
bool spelled_out(unsigned char byte) { return byte < 0x20 || byte == 0x7F || byte == '\\'; }

}  // namespace

// Out at once, in one write: a terminal shows it while the files are read, and a run whose
// output is already gone learns so before it opens any.
void Report::banner() {
  output_.put("\n\n\nTest:  validatequodlet\n\nValidating the testquodlet test. \n");
  output_.put("*********************************************************\n\nResults:\n\n");
  output_.flush();
}

void Report::open_failure(std::string_view file_name) {
  file_failure("Could not open file: ", file_name);
}

void Report::read_failure(std::string_view file_name) {
  file_failure("Could not read file: ", file_name);
}

void Report::file_failure(std::string_view what, std::string_view file_name) {
  output_.put(what);
  output_.put(file_name);
  output_.put("\n");
  output_.flush();
}

void Report::pass() {
  output_.put("Passed quodlet test\n");
  output_.flush();
  output_.put("\n*************     END OF RESULTS     *************\n\n");
}

void Report::begin_failure(std::string_view file_name) {
  output_.put("Test Failed\n");
  output_.flush();
  output_.put("In file: ");
  output_.put(file_name);
  output_.put(" string: ");
}

void Report::echo_word(std::span<const unsigned char> bytes) {
  if (word_echo_ == WordEcho::as_read) return output_.put(as_text(bytes));
  // Each run of bytes shown as they are goes out as one piece, between the spelled-out ones.
  std::size_t run_start = 0;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (!spelled_out(bytes[at])) continue;
    output_.put(as_text(bytes.subspan(run_start, at - run_start)));
    put_spelled_out(bytes[at]);
    run_start = at + 1;
  }
  output_.put(as_text(bytes.subspan(run_start)));
}

void Report::put_spelled_out(unsigned char byte) {
  if (byte == '\\') return output_.put("\\\\");
  constexpr char kHexDigits[] = "0123456789abcdef";
  const char escape[] = {'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 0xF]};
  output_.put({escape, sizeof escape});
}

void Report::end_failure(Rule rule, unsigned char first_byte) {
  if (is_letter_rule(rule)) {
    output_.put(" doesn't begin with a(n) ");
    output_.put(as_text({&rule.letter, 1}));
  } else {
    output_.put(" begins with a(n) ");
    output_.put(as_text({&first_byte, 1}));
  }
  output_.put(".\n");
  output_.flush();
}

}  // namespace validatequodlet
