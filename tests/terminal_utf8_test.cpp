// SPDX-License-Identifier: MIT
// What a terminal is shown of a misplaced word: the UTF-8 judge alone, over every code point,
// and the report's echo, word by word and in pieces split anywhere, against an oracle that
// finds the well-formed characters by encoding code points rather than by stepping a decoder.
#include "terminal_utf8.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>  // _lseeki64, _telli64, _read
#else
#include <unistd.h>  // pipe, read, close
#endif

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "report.h"

namespace validatequodlet {
namespace {

using Verdict = TerminalUtf8::Verdict;

// The shortest encoding of a code point: the one well-formed form of a scalar value.
std::string encoded(char32_t code_point) {
  auto byte = [](unsigned value) { return static_cast<char>(value); };
  if (code_point < 0x80) return {byte(code_point)};
  if (code_point < 0x800) return {byte(0xC0 | code_point >> 6), byte(0x80 | (code_point & 0x3F))};
  if (code_point < 0x10000) {
    return {byte(0xE0 | code_point >> 12), byte(0x80 | (code_point >> 6 & 0x3F)),
            byte(0x80 | (code_point & 0x3F))};
  }
  return {byte(0xF0 | code_point >> 18), byte(0x80 | (code_point >> 12 & 0x3F)),
          byte(0x80 | (code_point >> 6 & 0x3F)), byte(0x80 | (code_point & 0x3F))};
}

bool is_scalar(char32_t code_point) {
  return code_point <= 0x10FFFF && (code_point < 0xD800 || code_point > 0xDFFF);
}

// What a terminal must not be given as it is, though it is a character.
bool is_control(char32_t code_point) {
  const char32_t bidi[] = {0x061C, 0x200E, 0x200F, 0x202A, 0x202B, 0x202C,
                           0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069};
  if (code_point < 0x20 || code_point == '\\' || (code_point >= 0x7F && code_point <= 0x9F))
    return true;
  for (const char32_t control : bidi) {
    if (code_point == control) return true;
  }
  return false;
}

// The code point whose shortest encoding is `bytes`, if any.
std::optional<char32_t> character(const std::string& bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  char32_t code_point = lead & (bytes.size() == 1 ? 0x7F : 0x7F >> bytes.size());
  for (std::size_t i = 1; i < bytes.size(); ++i)
    code_point = code_point << 6 | (static_cast<unsigned char>(bytes[i]) & 0x3F);
  if (!is_scalar(code_point) || encoded(code_point) != bytes) return std::nullopt;
  return code_point;
}

std::string spelled_out(unsigned char byte) {
  if (byte == '\\') return "\\\\";
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02x", byte);
  return text;
}

// The oracle: each byte that starts a well-formed character, printable, is shown with the rest
// of it; every other byte is spelled out on its own.
std::string expected_on_screen(const std::string& word) {
  std::string shown;
  for (std::size_t at = 0; at < word.size();) {
    std::size_t length = 1;
    for (; length <= 4 && at + length <= word.size(); ++length) {
      const std::optional<char32_t> found = character(word.substr(at, length));
      if (found && !is_control(*found)) break;
    }
    if (length <= 4 && at + length <= word.size()) {
      shown += word.substr(at, length);
      at += length;
    } else {
      shown += spelled_out(static_cast<unsigned char>(word[at++]));
    }
  }
  return shown;
}

// Every scalar value, stepped alone: its bytes but the last are held, and the last decides.
TEST(terminal_utf8, judges_every_code_point_by_its_shortest_encoding) {
  for (char32_t code_point = 0; code_point <= 0x10FFFF; ++code_point) {
    if (!is_scalar(code_point)) continue;
    const std::string bytes = encoded(code_point);
    TerminalUtf8 judge;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
      ASSERT_EQ(judge.step(static_cast<unsigned char>(bytes[i])), Verdict::held)
          << "U+" << std::hex << static_cast<unsigned>(code_point) << ", byte " << i;
      ASSERT_FALSE(judge.between_characters());
    }
    const Verdict expected = is_control(code_point) ? Verdict::spelled_out : Verdict::shown;
    ASSERT_EQ(judge.step(static_cast<unsigned char>(bytes.back())), expected)
        << "U+" << std::hex << static_cast<unsigned>(code_point);
    ASSERT_TRUE(judge.between_characters());
  }
}

// The forms that encode no scalar value: the byte where each is found out.
TEST(terminal_utf8, finds_out_each_malformed_form_at_its_first_wrong_byte) {
  struct {
    const char* name;
    std::string bytes;
    std::vector<Verdict> verdicts;
  } const cases[] = {
      {"stray continuation byte", "\x80", {Verdict::spelled_out}},
      {"C0, overlong in itself", "\xc0\xaf", {Verdict::spelled_out, Verdict::spelled_out}},
      {"C1, overlong in itself", "\xc1\xbf", {Verdict::spelled_out, Verdict::spelled_out}},
      {"three-byte overlong", "\xe0\x9f\xbf", {Verdict::held, Verdict::cut_short}},
      {"four-byte overlong", "\xf0\x8f\xbf\xbf", {Verdict::held, Verdict::cut_short}},
      {"surrogate", "\xed\xa0\x80", {Verdict::held, Verdict::cut_short}},
      {"above U+10FFFF", "\xf4\x90\x80\x80", {Verdict::held, Verdict::cut_short}},
      {"F5, no lead byte", "\xf5", {Verdict::spelled_out}},
      {"FF, no lead byte", "\xff", {Verdict::spelled_out}},
      {"cut short by ASCII",
       "\xe2\x82"
       "A",
       {Verdict::held, Verdict::held, Verdict::cut_short}},
      {"cut short by a lead byte",
       "\xf0\x9f\x98\xc3",
       {Verdict::held, Verdict::held, Verdict::held, Verdict::cut_short}},
  };
  for (const auto& c : cases) {
    TerminalUtf8 judge;
    for (std::size_t i = 0; i < c.verdicts.size(); ++i) {
      EXPECT_EQ(judge.step(static_cast<unsigned char>(c.bytes[i])), c.verdicts[i])
          << c.name << ", byte " << i;
    }
    EXPECT_TRUE(judge.between_characters()) << c.name;
  }
}

// The report's echo of a word handed over in pieces, read back through a pipe, which takes
// the block a short word makes at once, or for a long word through a temporary file. On Windows
// always through one file, rewritten from its start each time: under Wine every write to a pipe
// is a round trip to its server, and this file's tests took three minutes so.
class Echo {
 public:
#ifdef _WIN32
  Echo() : file_(std::tmpfile()) { EXPECT_NE(file_, nullptr); }
  ~Echo() { std::fclose(file_); }
#else
  Echo() { EXPECT_EQ(::pipe(ends_), 0); }
  ~Echo() {
    ::close(ends_[0]);
    ::close(ends_[1]);
  }
#endif
  Echo(const Echo&) = delete;
  Echo& operator=(const Echo&) = delete;

  // `word` in pieces that end at each of `cuts` (ascending), and at its end.
  std::string shown(const std::string& word, const std::vector<std::size_t>& cuts = {}) {
    std::string written;
#ifdef _WIN32
    const int fd = ::_fileno(file_);
    ::_lseeki64(fd, 0, SEEK_SET);
    echo(fd, word, cuts);
    written.resize(static_cast<std::size_t>(::_telli64(fd)));
    ::_lseeki64(fd, 0, SEEK_SET);
    for (std::size_t got = 0; got < written.size();) {
      const int chunk =
          ::_read(fd, written.data() + got,
                  static_cast<unsigned>(std::min<std::size_t>(written.size() - got, 1 << 20)));
      if (chunk <= 0) break;
      got += static_cast<std::size_t>(chunk);
    }
#else
    if (word.size() < 1024) {
      echo(ends_[1], word, cuts);
      char block[8192];
      const ssize_t got = ::read(ends_[0], block, sizeof block);
      written.assign(block, got > 0 ? static_cast<std::size_t>(got) : 0);
    } else {
      std::FILE* file = std::tmpfile();
      echo(fileno(file), word, cuts);
      std::rewind(file);
      for (int c; (c = std::fgetc(file)) != EOF;) written += static_cast<char>(c);
      std::fclose(file);
    }
#endif
    const std::string tail = " doesn't begin with a(n) c.\n";
    EXPECT_TRUE(written.ends_with(tail)) << ::testing::PrintToString(written.substr(0, 200));
    return written.substr(0, written.size() - std::min(written.size(), tail.size()));
  }

  // `word` a byte at a time.
  std::string shown_by_bytes(const std::string& word) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = 1; at < word.size(); ++at) cuts.push_back(at);
    return shown(word, cuts);
  }

 private:
  static void echo(int fd, const std::string& word, const std::vector<std::size_t>& cuts) {
    Report report(Output::to(fd), WordEcho::controls_visible);
    const auto* bytes = reinterpret_cast<const unsigned char*>(word.data());
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
      report.echo_word({bytes + from, cut - from});
      from = cut;
    }
    report.echo_word({bytes + from, word.size() - from});
    report.end_failure(letter_rule('c'), 'b');
  }

#ifdef _WIN32
  std::FILE* file_;
#else
  int ends_[2] = {-1, -1};
#endif
};

// Every word of one to four bytes drawn from the bytes that matter to UTF-8 (each kind of
// lead byte, the bounds of every continuation range, controls and printable ASCII), in one
// piece, a byte at a time (so that every character is split at every offset), and between
// runs of ASCII.
TEST(terminal_utf8, echo_matches_the_oracle_in_one_piece_and_byte_by_byte) {
  const std::string alphabet = std::string(
      "\0\x1b a\\\x7f\x80\x8f\x90\x9f\xa0\xbf\xc0\xc2\xdf\xe0\xe2\xed\xef\xf0\xf4"
      "\xf5",
      22);
  Echo echo;
  std::vector<std::string> words = {""};
  for (int length = 1; length <= 4; ++length) {
    std::vector<std::string> longer;
    for (const std::string& word : words) {
      for (const char byte : alphabet) longer.push_back(word + byte);
    }
    words = std::move(longer);
    for (const std::string& word : words) {
      const std::string expected = expected_on_screen(word);
      ASSERT_EQ(echo.shown(word), expected) << ::testing::PrintToString(word);
      ASSERT_EQ(echo.shown_by_bytes(word), expected)
          << ::testing::PrintToString(word) << " by bytes";
      // Within eight-byte runs of ASCII, which the echo skips eight at a time.
      const std::string padded = "1234567" + word + "1234567";
      ASSERT_EQ(echo.shown(padded), expected_on_screen(padded)) << ::testing::PrintToString(padded);
    }
  }
}

// Every scalar value in turn, each between two letters, in one piece and in pieces of seven
// bytes (so split at every offset somewhere): the run the echo skips over without stepping the
// judge ends exactly where the judge would have a say.
TEST(terminal_utf8, echo_shows_every_code_point_as_judged) {
  std::string word;
  for (char32_t code_point = 0; code_point <= 0x10FFFF; ++code_point) {
    if (is_scalar(code_point)) word.append("b").append(encoded(code_point));
  }
  const std::string expected = expected_on_screen(word);
  Echo echo;
  ASSERT_EQ(echo.shown(word), expected);
  std::vector<std::size_t> cuts;
  for (std::size_t at = 7; at < word.size(); at += 7) cuts.push_back(at);
  ASSERT_EQ(echo.shown(word, cuts), expected) << "in pieces of seven bytes";
}

// Characters of every length, allowed and not, and a malformed one, split at every offset
// between two pieces, with text on both sides; and cut short by the end of the word, in one
// piece or a byte at a time.
TEST(terminal_utf8, echo_judges_a_character_split_between_pieces_whole) {
  const std::string characters[] = {"\xc3\xa9",
                                    "\xc2\x9b",
                                    "\xe2\x82\xac",
                                    "\xe2\x80\xae",
                                    "\xef\xbf\xbd",
                                    "\xf0\x9f\x98\x80",
                                    "\xf4\x8f\xbf\xbf",
                                    "\xe2\x82"
                                    "A",
                                    "\xf0\x9f\x98"
                                    "z"};
  Echo echo;
  for (const std::string& character : characters) {
    const std::string word = "b12" + character + "xyz";
    const std::string expected = expected_on_screen(word);
    for (std::size_t split = 1; split < character.size(); ++split) {
      ASSERT_EQ(echo.shown(word, {3 + split}), expected)
          << ::testing::PrintToString(word) << " split after " << 3 + split;
      ASSERT_EQ(echo.shown(word, {1, 3 + split}), expected)
          << ::testing::PrintToString(word) << " split after 1 and " << 3 + split;
    }
    // (append: GCC 12 at -O3 warns falsely of overlap in "b" + std::string&&)
    const std::string cut = std::string("b").append(character, 0, character.size() - 1);
    ASSERT_EQ(echo.shown(cut), expected_on_screen(cut)) << ::testing::PrintToString(cut);
    ASSERT_EQ(echo.shown_by_bytes(cut), expected_on_screen(cut)) << ::testing::PrintToString(cut);
  }
}

// The oracle itself, on forms written out by hand.
TEST(terminal_utf8, oracle_reads_as_written_by_hand) {
  EXPECT_EQ(expected_on_screen("b\xc3\xa9\xe2\x82"
                               "A\xc2\x9b\\"),
            "b\xc3\xa9\\xe2\\x82"
            "A\\xc2\\x9b\\\\");
  EXPECT_EQ(expected_on_screen("\xe2\x80\x8f\xe2\x80\x90"), "\\xe2\\x80\\x8f\xe2\x80\x90");
  EXPECT_EQ(expected_on_screen("\xed\xa0\x80\xf4\x8f\xbf\xbf"), "\\xed\\xa0\\x80\xf4\x8f\xbf\xbf");
}

}  // namespace
}  // namespace validatequodlet
