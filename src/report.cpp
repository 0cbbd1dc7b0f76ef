// SPDX-License-Identifier: MIT
// The report's texts, each piece written to the output where and with the flushes the report
// needs.
#include "report.h"

namespace validatequodlet {
namespace {

std::string_view as_text(std::span<const unsigned char> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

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
  // Each run of bytes shown as they are goes out as one piece, between the spelled-out ones. A
  // character's bytes join the run, or are spelled out, once its last byte has been judged.
  using Verdict = TerminalUtf8::Verdict;
  std::size_t run_start = 0;        // the first byte to show that has not been put yet
  std::size_t character_start = 0;  // where the character being judged began in this piece (0
                                    // if in an earlier one: its first bytes are carried_)
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (utf8_.between_characters()) {
      at = utf8_.skip_plain_text(bytes, at);
      if (at == bytes.size()) break;
      character_start = at;
    }
    switch (utf8_.step(bytes[at])) {
      case Verdict::held:
        ++at;
        break;
      case Verdict::shown:
        // A character begun in an earlier piece: its first bytes come before this piece's.
        output_.put(as_text(std::span(carried_).first(carried_size_)));
        carried_size_ = 0;
        ++at;
        break;
      case Verdict::spelled_out:
        output_.put(as_text(bytes.subspan(run_start, character_start - run_start)));
        put_carried_spelled_out();
        put_spelled_out(bytes.subspan(character_start, at + 1 - character_start));
        run_start = ++at;
        break;
      case Verdict::cut_short:
        output_.put(as_text(bytes.subspan(run_start, character_start - run_start)));
        put_carried_spelled_out();
        put_spelled_out(bytes.subspan(character_start, at - character_start));
        run_start = at;  // the byte that cut it short is judged again, afresh
        break;
    }
  }
  if (utf8_.between_characters()) return output_.put(as_text(bytes.subspan(run_start)));
  // The piece ends inside a character: what is shown before it goes out, and its bytes wait
  // for the next piece, or for the end of the word.
  output_.put(as_text(bytes.subspan(run_start, character_start - run_start)));
  for (const unsigned char byte : bytes.subspan(character_start)) carried_[carried_size_++] = byte;
}

// A backslash is shown as \\, every other byte as \xHH in lower-case hex, so that what is shown
// reads back one way only: a word holding the four characters "\x1b" shows as "\\x1b".
void Report::put_spelled_out(unsigned char byte) {
  if (byte == '\\') return output_.put("\\\\");
  constexpr char kHexDigits[] = "0123456789abcdef";
  const char escape[] = {'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 0xF]};
  output_.put({escape, sizeof escape});
}

void Report::put_spelled_out(std::span<const unsigned char> bytes) {
  for (const unsigned char byte : bytes) put_spelled_out(byte);
}

void Report::put_carried_spelled_out() {
  put_spelled_out(std::span(carried_).first(carried_size_));
  carried_size_ = 0;
}

void Report::end_failure(Rule rule, unsigned char first_byte) {
  // A character still unfinished was cut short by the end of the word (whitespace, the end of
  // the file, a failed read).
  put_carried_spelled_out();
  utf8_.reset();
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
