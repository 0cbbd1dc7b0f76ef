// SPDX-License-Identifier: MIT
// The report's texts, each piece written to the output where and with the flushes the report
// needs.
#include "report.h"

namespace validatequodlet {
namespace {

std::string_view as_text(std::span<const unsigned char> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The columns `bytes` take spelled out: \\ for a backslash, \xHH for every other byte.
std::size_t spelled_out_columns(std::span<const unsigned char> bytes) {
  std::size_t columns = 0;
  for (const unsigned char byte : bytes) columns += byte == '\\' ? 2 : 4;
  return columns;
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
  if (cut_) {
    bytes_not_shown_ += bytes.size();
    return;
  }
  // Each run of bytes shown as they are goes out as one piece, between the spelled-out ones. A
  // character's bytes join the run, or are spelled out, once its last byte has been judged and
  // the columns it takes found to fit.
  using Verdict = TerminalUtf8::Verdict;
  std::size_t run_start = 0;        // the first byte to show that has not been put yet
  std::size_t character_start = 0;  // where the character being judged began in this piece (0
                                    // if in an earlier one: its first bytes are carried_)
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (utf8_.between_characters()) {
      const std::size_t plain_end = utf8_.skip_plain_text(bytes, at);
      if (!fits(plain_end - at)) {
        // Cut between two characters of the run, which are one or two bytes long.
        std::size_t cut_at = at + columns_left_;
        if ((bytes[cut_at] & 0xC0) == 0x80) --cut_at;
        return cut_echo(bytes, run_start, cut_at);
      }
      at = plain_end;
      if (at == bytes.size()) break;
      character_start = at;
    }
    const Verdict verdict = utf8_.step(bytes[at]);
    switch (verdict) {
      case Verdict::held:
        ++at;
        break;
      case Verdict::shown:
        if (!fits(carried_size_ + at + 1 - character_start))
          return cut_echo(bytes, run_start, character_start);
        // A character begun in an earlier piece: its first bytes come before this piece's.
        output_.put(as_text(std::span(carried_).first(carried_size_)));
        carried_size_ = 0;
        ++at;
        break;
      case Verdict::spelled_out:
      case Verdict::cut_short: {
        // The character's bytes, or those held before the byte that cut them short, which is
        // judged again, afresh.
        const std::size_t end = verdict == Verdict::spelled_out ? at + 1 : at;
        const auto character = bytes.subspan(character_start, end - character_start);
        if (!fits(spelled_out_columns(std::span(carried_).first(carried_size_)) +
                  spelled_out_columns(character)))
          return cut_echo(bytes, run_start, character_start);
        output_.put(as_text(bytes.subspan(run_start, character_start - run_start)));
        put_carried_spelled_out();
        put_spelled_out(character);
        run_start = at = end;
        break;
      }
    }
  }
  if (utf8_.between_characters()) return output_.put(as_text(bytes.subspan(run_start)));
  // The piece ends inside a character: what is shown before it goes out, and its bytes wait
  // for the next piece, or for the end of the word.
  output_.put(as_text(bytes.subspan(run_start, character_start - run_start)));
  for (const unsigned char byte : bytes.subspan(character_start)) carried_[carried_size_++] = byte;
}

// Takes `columns` from what the echo may still show, if there are so many left.
bool Report::fits(std::size_t columns) {
  if (columns > columns_left_) return false;
  columns_left_ -= columns;
  return true;
}

// The end of the echo: the bytes of the run before `cut_at` go out, then the marker's start,
// at once, since the rest of the word is read before the count can follow (and a word that
// never ends never has one). From here on the word's bytes are counted: the rest of this piece,
// and those of a character begun in an earlier one.
void Report::cut_echo(std::span<const unsigned char> bytes, std::size_t run_start,
                      std::size_t cut_at) {
  output_.put(as_text(bytes.subspan(run_start, cut_at - run_start)));
  output_.put("[... ");
  output_.flush();
  bytes_not_shown_ = carried_size_ + (bytes.size() - cut_at);
  carried_size_ = 0;
  cut_ = true;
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
  if (carried_size_ > 0) {
    if (fits(spelled_out_columns(std::span(carried_).first(carried_size_)))) {
      put_carried_spelled_out();
    } else {
      cut_echo({}, 0, 0);
    }
  }
  if (cut_) {
    put_count(bytes_not_shown_);
    output_.put(bytes_not_shown_ == 1 ? " more byte]" : " more bytes]");
  }
  utf8_.reset();
  columns_left_ = kEchoColumns;
  cut_ = false;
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

// In decimal, with a comma between each three digits from the right: 10,139.
void Report::put_count(std::uint64_t count) {
  char text[26];  // 18,446,744,073,709,551,615
  std::size_t start = sizeof text;
  for (int digits = 0;; ++digits) {
    if (digits > 0 && digits % 3 == 0) text[--start] = ',';
    text[--start] = static_cast<char>('0' + count % 10);
    count /= 10;
    if (count == 0) break;
  }
  output_.put({text + start, sizeof text - start});
}

}  // namespace validatequodlet
