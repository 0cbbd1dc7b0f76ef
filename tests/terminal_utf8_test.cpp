// SPDX-License-Identifier: MIT
// What a terminal is shown of a misplaced word: the UTF-8 judge alone, over every code point and
// against Unicode's own data files, and the report's echo, word by word and in pieces split
// anywhere, against an oracle that finds the well-formed characters by encoding code points
// rather than by stepping a decoder.
#include "terminal_utf8.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>  // _lseeki64, _telli64, _read
#else
#include <unistd.h>  // pipe, read, close
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>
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

std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// What the judge makes of a well-formed character, as the manual lists them.
enum class Kind {
  text,      // shown, but for a combining mark that starts a word
  hidden,    // spelled out wherever it is
  joiner,    // shown after a character other than ASCII shown as it is
  selector,  // shown after such a character, or after an ASCII keycap base, once
};

bool in(char32_t code_point, std::initializer_list<std::pair<char32_t, char32_t>> ranges) {
  for (const auto& [first, last] : ranges) {
    if (code_point >= first && code_point <= last) return true;
  }
  return false;
}

Kind listed_kind(char32_t code_point) {
  const bool control = code_point < 0x20 || code_point == '\\' || in(code_point, {{0x7F, 0x9F}});
  const bool bidi =
      in(code_point, {{0x061C, 0x061C}, {0x200E, 0x200F}, {0x202A, 0x202E}, {0x2066, 0x2069}});
  const bool space = in(code_point, {{0x00A0, 0x00A0},
                                     {0x1680, 0x1680},
                                     {0x2000, 0x200A},
                                     {0x202F, 0x202F},
                                     {0x205F, 0x205F},
                                     {0x3000, 0x3000}});
  const bool blank =
      in(code_point, {{0x2800, 0x2800}, {0x3164, 0x3164}, {0xFFA0, 0xFFA0}, {0x115F, 0x1160}});
  const bool separator = code_point == 0x2028 || code_point == 0x2029;
  const bool ignorable = in(code_point, {{0x00AD, 0x00AD},
                                         {0x034F, 0x034F},
                                         {0x17B4, 0x17B5},
                                         {0x180B, 0x180F},
                                         {0x200B, 0x200F},
                                         {0x2060, 0x206F},
                                         {0xFE00, 0xFE0F},
                                         {0xFEFF, 0xFEFF},
                                         {0xFFF0, 0xFFF8},
                                         {0x1BCA0, 0x1BCA3},
                                         {0x1D173, 0x1D17A},
                                         {0xE0000, 0xE0FFF}});
  if (code_point == 0x200C || code_point == 0x200D) return Kind::joiner;
  if (in(code_point, {{0x180B, 0x180D}, {0x180F, 0x180F}, {0xFE00, 0xFE0F}, {0xE0100, 0xE01EF}}))
    return Kind::selector;
  return control || bidi || space || blank || separator || ignorable ? Kind::hidden : Kind::text;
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

// What a character follows, for those shown after some only.
enum class After { word_start, no_base, keycap_base, character, selector };

// Whether a character of `kind`, which is `code_point`, is shown after `after`, and what the
// next one then follows.
bool shown_after(After& after, char32_t code_point) {
  const After before = after;
  after = After::no_base;
  switch (listed_kind(code_point)) {
    case Kind::hidden:
      return false;
    case Kind::joiner:
      return before == After::character || before == After::selector;
    case Kind::selector:
      if (before == After::character) after = After::selector;
      return before == After::character || before == After::keycap_base;
    case Kind::text:
      break;
  }
  if (code_point < 0x80) {
    if (code_point == '#' || code_point == '*' || (code_point >= '0' && code_point <= '9'))
      after = After::keycap_base;
    return true;
  }
  if (before == After::word_start && is_combining_mark(code_point)) return false;
  after = After::character;
  return true;
}

// How many bytes from `at` begin a well-formed character, at least one: the bytes a terminal
// would take together, until the first that no character can have there.
std::size_t held_length(const std::string& word, std::size_t at) {
  const auto lead = static_cast<unsigned char>(word[at]);
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 1;
  for (std::size_t held = std::min(length - 1, word.size() - at); held > 1; --held) {
    // Some character begins so if one does with the next byte anything and the rest 0x80.
    for (unsigned next = 0x80; next <= 0xBF; ++next) {
      std::string bytes = word.substr(at, held);
      bytes += static_cast<char>(next);
      bytes.append(length - held - 1, '\x80');
      if (character(bytes)) return held;
    }
  }
  return 1;
}

// The text a word's characters and malformed bytes are shown as, one piece each.
struct Piece {
  std::string text;
  std::size_t bytes;  // of the word
};

// Each well-formed character is shown as it is where it may be, else spelled out; of the
// bytes of none, those that begin one are spelled out together, every other on its own.
std::vector<Piece> pieces_on_screen(const std::string& word) {
  std::vector<Piece> pieces;
  After after = After::word_start;
  for (std::size_t at = 0; at < word.size();) {
    std::optional<char32_t> found;
    std::size_t length = 0;
    while (!found && length < 4 && at + length < word.size())
      found = character(word.substr(at, ++length));
    if (!found) {
      after = After::no_base;
      length = held_length(word, at);
    }
    const std::string bytes = word.substr(at, length);
    Piece piece{"", length};
    if (found && shown_after(after, *found)) {
      piece.text = bytes;
    } else {
      for (const char byte : bytes) piece.text += spelled_out(static_cast<unsigned char>(byte));
    }
    pieces.push_back(piece);
    at += length;
  }
  return pieces;
}

std::string with_commas(std::uint64_t count) {
  const std::string digits = std::to_string(count);
  std::string text;
  for (std::size_t at = 0; at < digits.size(); ++at) {
    if (at > 0 && (digits.size() - at) % 3 == 0) text += ',';
    text += digits[at];
  }
  return text;
}

// The oracle: the pieces that fit in kEchoColumns bytes of text, each a column at most, and if
// any do not, the count of the word's bytes they leave out.
std::string expected_on_screen(const std::string& word) {
  std::string shown;
  std::size_t bytes_shown = 0;
  for (const Piece& piece : pieces_on_screen(word)) {
    if (shown.size() + piece.text.size() > kEchoColumns) {
      const std::size_t left = word.size() - bytes_shown;
      return shown + "[... " + with_commas(left) + (left == 1 ? " more byte]" : " more bytes]");
    }
    shown += piece.text;
    bytes_shown += piece.bytes;
  }
  return shown;
}

// Every scalar value, stepped after an accented letter: its bytes but the last are held, and
// the last decides.
TEST(terminal_utf8, judges_every_code_point_by_its_shortest_encoding) {
  for (char32_t code_point = 0; code_point <= 0x10FFFF; ++code_point) {
    if (!is_scalar(code_point)) continue;
    const std::string bytes = encoded(code_point);
    TerminalUtf8 judge;
    judge.step(0xC3);
    ASSERT_EQ(judge.step(0xA9), Verdict::shown);
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
      ASSERT_EQ(judge.step(static_cast<unsigned char>(bytes[i])), Verdict::held)
          << "U+" << std::hex << static_cast<unsigned>(code_point) << ", byte " << i;
      ASSERT_FALSE(judge.between_characters());
    }
    const Verdict expected =
        listed_kind(code_point) == Kind::hidden ? Verdict::spelled_out : Verdict::shown;
    ASSERT_EQ(judge.step(static_cast<unsigned char>(bytes.back())), expected)
        << "U+" << std::hex << static_cast<unsigned>(code_point);
    ASSERT_TRUE(judge.between_characters());
  }
}

// Unicode's own data files, where Debian's unicode-data puts them.
const std::filesystem::path kUnicodeData = "/usr/share/unicode";

// For each code point, whether `file` (lines such as "0041..005A ; Name # ...") gives it
// `property`.
std::vector<bool> with_property(const std::string& file, const std::string& property) {
  std::vector<bool> has(0x110000);
  std::ifstream in(kUnicodeData / file);
  for (std::string line; std::getline(in, line);) {
    unsigned long first = 0, last = 0;
    char name[64] = "";
    if (std::sscanf(line.c_str(), "%lx..%lx ; %63s", &first, &last, name) != 3) {
      if (std::sscanf(line.c_str(), "%lx ; %63s", &first, name) != 2) continue;
      last = first;
    }
    if (name != property) continue;
    for (unsigned long code_point = first; code_point <= last; ++code_point) has[code_point] = true;
  }
  return has;
}

// The general category of each code point from UnicodeData.txt, "Cn" (unassigned) where it
// gives none; a range is given by its first and last lines.
std::vector<std::string> general_categories() {
  std::vector<std::string> category(0x110000, "Cn");
  std::ifstream in(kUnicodeData / "UnicodeData.txt");
  unsigned long range_first = 0;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    for (std::size_t at = 0; at <= line.size();) {
      const std::size_t end = std::min(line.find(';', at), line.size());
      fields.push_back(line.substr(at, end - at));
      at = end + 1;
    }
    if (fields.size() < 3) continue;
    const unsigned long code_point = std::stoul(fields[0], nullptr, 16);
    if (fields[1].ends_with(", First>")) range_first = code_point;
    const unsigned long first = fields[1].ends_with(", Last>") ? range_first : code_point;
    for (unsigned long point = first; point <= code_point; ++point) category[point] = fields[2];
  }
  return category;
}

// The verdict on `code_point` after the characters `before`, each shown.
Verdict judged_after(const std::string& before, char32_t code_point) {
  TerminalUtf8 judge;
  for (const char byte : before) judge.step(static_cast<unsigned char>(byte));
  const std::string bytes = encoded(code_point);
  Verdict verdict = Verdict::held;
  for (const char byte : bytes) verdict = judge.step(static_cast<unsigned char>(byte));
  return verdict;
}

// Every scalar value at the start of a word and after three kinds of character, against what
// Unicode's files say draws nothing or a blank (the default-ignorable code points, the space,
// line and paragraph separators, the controls) and which characters combine. The oracle's
// list, from the manual, is checked against them too.
TEST(terminal_utf8, spells_out_what_unicode_says_draws_nothing_or_a_blank) {
  for (const char* file : {"UnicodeData.txt", "DerivedCoreProperties.txt", "PropList.txt"}) {
    if (!std::filesystem::exists(kUnicodeData / file))
      GTEST_SKIP() << "no " << (kUnicodeData / file).string() << " (Debian: unicode-data)";
  }
  std::string version;
  std::getline(std::ifstream(kUnicodeData / "DerivedCoreProperties.txt"), version);
  SCOPED_TRACE("the lists follow Unicode 15.0; the files are " + version);
  const std::vector<bool> ignorable =
      with_property("DerivedCoreProperties.txt", "Default_Ignorable_Code_Point");
  const std::vector<bool> joiner = with_property("PropList.txt", "Join_Control");
  const std::vector<bool> selector = with_property("PropList.txt", "Variation_Selector");
  const std::vector<bool> bidi = with_property("PropList.txt", "Bidi_Control");
  const std::vector<std::string> category = general_categories();
  ASSERT_TRUE(ignorable[0xFEFF] && joiner[0x200D] && selector[0xFE0F] && bidi[0x202E] &&
              category[0x0301] == "Mn")
      << "the files were not read";
  // Blanks that are not spaces, which no property of Unicode's names.
  const char32_t blanks[] = {0x115F, 0x1160, 0x2800, 0x3164, 0xFFA0};
  struct Context {
    const char* name;
    std::string before;
  };
  const Context contexts[] = {{"at the start of a word", ""},
                              {"after an accented letter", "\xc3\xa9"},
                              {"after an ASCII letter", "b"},
                              {"after a keycap base", "1"}};
  int wrong = 0;
  for (char32_t code_point = 0; code_point <= 0x10FFFF; ++code_point) {
    if (!is_scalar(code_point)) continue;
    const std::string& gc = category[code_point];
    const bool blank =
        std::find(std::begin(blanks), std::end(blanks), code_point) != std::end(blanks);
    const bool hidden =
        (ignorable[code_point] || (gc == "Zs" && code_point != ' ') || gc == "Zl" || gc == "Zp" ||
         gc == "Cc" || bidi[code_point] || blank || code_point == '\\') &&
        !joiner[code_point] && !selector[code_point];
    const bool shown[] = {
        !hidden && !joiner[code_point] && !selector[code_point] && gc[0] != 'M',
        !hidden,
        !hidden && !joiner[code_point] && !selector[code_point],
        !hidden && !joiner[code_point],
    };
    for (std::size_t i = 0; i < std::size(contexts); ++i) {
      const Verdict expected = shown[i] ? Verdict::shown : Verdict::spelled_out;
      if (judged_after(contexts[i].before, code_point) != expected && ++wrong <= 20) {
        ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(code_point) << " (" << gc << ") "
                      << contexts[i].name << ": Unicode's files say "
                      << (shown[i] ? "shown" : "spelled out");
      }
    }
    const Kind listed = joiner[code_point]     ? Kind::joiner
                        : selector[code_point] ? Kind::selector
                        : hidden               ? Kind::hidden
                                               : Kind::text;
    if (listed_kind(code_point) != listed && ++wrong <= 20)
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(code_point)
                    << ": the test's own list disagrees with Unicode's files";
  }
  EXPECT_EQ(wrong, 0);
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

// The report's echo of a word handed over in pieces, read back through a pipe, which takes the
// whole failure block at once: on a terminal it is short, whatever the word. On Windows through
// one file, rewritten from its start each time: under Wine every write to a pipe is a round
// trip to its server, and this file's tests took three minutes so.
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
    {
      Report report(Output::to(write_end()), WordEcho::controls_visible);
      const std::span<const unsigned char> bytes = as_bytes(word);
      std::size_t from = 0;
      for (const std::size_t cut : cuts) {
        report.echo_word(bytes.subspan(from, cut - from));
        from = cut;
      }
      report.echo_word(bytes.subspan(from));
      report.end_failure(letter_rule('c'), 'b');
    }
    return read_back();
  }

  // `head`, then `piece` `times` over, as the word's pieces.
  std::string shown_repeated(const std::string& head, const std::string& piece,
                             std::uint64_t times) {
    {
      Report report(Output::to(write_end()), WordEcho::controls_visible);
      report.echo_word(as_bytes(head));
      for (std::uint64_t i = 0; i < times; ++i) report.echo_word(as_bytes(piece));
      report.end_failure(letter_rule('c'), 'b');
    }
    return read_back();
  }

  // `word` a byte at a time.
  std::string shown_by_bytes(const std::string& word) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = 1; at < word.size(); ++at) cuts.push_back(at);
    return shown(word, cuts);
  }

 private:
  static std::span<const unsigned char> as_bytes(const std::string& text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
  }

#ifdef _WIN32
  int write_end() {
    const int fd = ::_fileno(file_);
    ::_lseeki64(fd, 0, SEEK_SET);
    return fd;
  }
#else
  int write_end() const { return ends_[1]; }
#endif

  // What the report wrote, less the tail that ends every failure block.
  std::string read_back() {
    char block[1024];
#ifdef _WIN32
    const int fd = ::_fileno(file_);
    const auto size = static_cast<unsigned>(std::min<long long>(::_telli64(fd), sizeof block));
    ::_lseeki64(fd, 0, SEEK_SET);
    const int got = ::_read(fd, block, size);
#else
    const ssize_t got = ::read(ends_[0], block, sizeof block);
#endif
    const std::string written(block, got > 0 ? static_cast<std::size_t>(got) : 0);
    const std::string tail = " doesn't begin with a(n) c.\n";
    EXPECT_TRUE(written.ends_with(tail)) << ::testing::PrintToString(written);
    return written.substr(0, written.size() - std::min(written.size(), tail.size()));
  }

#ifdef _WIN32
  std::FILE* file_;
#else
  int ends_[2] = {-1, -1};
#endif
};

// Every word of one to four bytes drawn from the bytes that matter to UTF-8 (each kind of
// lead byte, the bounds of every continuation range, controls and printable ASCII), in one
// piece, a byte at a time (so that every character is split at every offset), between runs of
// ASCII, and after letters that leave 0 to 8 columns of the echo, so that it is cut at every
// place in the word's characters.
TEST(terminal_utf8, echo_matches_the_oracle_in_one_piece_and_byte_by_byte) {
  const std::string alphabet = std::string(
      "\0\x1b a\\\x7f\x80\x8f\x90\x9f\xa0\xbf\xc0\xc2\xdf\xe0\xe2\xed\xef\xf0\xf4"
      "\xf5",
      22);
  Echo echo;
  std::vector<std::string> words = {""};
  std::size_t count = 0;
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
      const std::string at_the_cut = std::string(kEchoColumns - count++ % 9, 'y') + word;
      ASSERT_EQ(echo.shown_by_bytes(at_the_cut), expected_on_screen(at_the_cut))
          << ::testing::PrintToString(at_the_cut) << " by bytes";
    }
  }
}

// Every scalar value, each in a word of its own at the start, after an ASCII letter and after
// an accented one, in one piece and in two split at a place that moves from one code point to
// the next: the run the echo skips over without stepping the judge ends exactly where the judge
// would have a say.
TEST(terminal_utf8, echo_shows_every_code_point_as_judged) {
  Echo echo;
  for (char32_t code_point = 0; code_point <= 0x10FFFF; ++code_point) {
    if (!is_scalar(code_point)) continue;
    const std::string character = encoded(code_point);
    const std::string word = character + "b" + character + "\xc3\xa9" + character;
    const std::string expected = expected_on_screen(word);
    ASSERT_EQ(echo.shown(word), expected) << "U+" << std::hex << unsigned{code_point};
    const std::size_t split = 1 + code_point % (word.size() - 1);
    ASSERT_EQ(echo.shown(word, {split}), expected)
        << "U+" << std::hex << unsigned{code_point} << ", split after byte " << split;
  }
}

// Past the echo's columns the word is counted, not shown, in as many pieces as it comes, to
// more than 2^32 bytes.
TEST(terminal_utf8, echo_counts_the_bytes_it_leaves_out) {
  Echo echo;
  const std::string word = std::string("b").append(kEchoColumns, 'y');
  EXPECT_EQ(echo.shown(word.substr(0, kEchoColumns)), word.substr(0, kEchoColumns));
  EXPECT_EQ(echo.shown(word + "y"), word.substr(0, kEchoColumns) + "[... 2 more bytes]");
  // (ASSERT: the pipe would not hold the many pieces below, shown whole.)
  ASSERT_EQ(echo.shown(word), word.substr(0, kEchoColumns) + "[... 1 more byte]");
  const std::string piece(1 << 20, '\x1b');
  const std::uint64_t pieces = 5 * 1024 + 1;
  const std::string shown = echo.shown_repeated("b", piece, pieces);
  const std::string escapes = repeated("\\x1b", (kEchoColumns - 1) / 4);
  EXPECT_EQ(shown, "b" + escapes + "[... " +
                       with_commas(pieces * piece.size() - (kEchoColumns - 1) / 4) +
                       " more bytes]");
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
  EXPECT_EQ(expected_on_screen("\xef\xbb\xbf"
                               "cherry\xc2\xa0"),
            "\\xef\\xbb\\xbf"
            "cherry\\xc2\\xa0");
  EXPECT_EQ(expected_on_screen("\xcc\x81"
                               "e\xcc\x81"),
            "\\xcc\\x81"
            "e\xcc\x81");
  EXPECT_EQ(expected_on_screen("b\xe2\x80\x8d\xc3\xa9\xe2\x80\x8d\xe2\x80\x8d"),
            "b\\xe2\\x80\\x8d\xc3\xa9\xe2\x80\x8d\\xe2\\x80\\x8d");
  EXPECT_EQ(expected_on_screen("1\xef\xb8\x8f\xef\xb8\x8f"), "1\xef\xb8\x8f\\xef\\xb8\\x8f");
  // (append: GCC 12 at -O3 warns falsely of overlap in "b" + std::string&&)
  EXPECT_EQ(expected_on_screen(std::string("b").append(70, 'y')),
            std::string("b").append(63, 'y') + "[... 7 more bytes]");
  EXPECT_EQ(expected_on_screen(repeated("\xc2\xa0", 9)),
            repeated(R"(\xc2\xa0)", 8) + "[... 2 more bytes]");
  EXPECT_EQ(expected_on_screen(std::string(62, 'y') + "\xe2\x82\xac"),
            std::string(62, 'y') + "[... 3 more bytes]");
  EXPECT_EQ(with_commas(12345678), "12,345,678");
}

}  // namespace
}  // namespace validatequodlet
