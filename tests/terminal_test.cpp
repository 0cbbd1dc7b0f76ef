// SPDX-License-Identifier: MIT
// End to end, through a real pseudo-terminal: what a UTF-8 terminal is shown of a misplaced
// word, byte for byte, and what a real terminal parser draws of it; into a pipe the same words
// arrive exactly as read. Windows has no pseudo-terminal: there the pipe's half alone runs.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>  // std::this_thread::sleep_for
#include <vector>

#include "output_set.h"
#include "plan.h"
#include "tool_runner.h"

namespace validatequodlet {
namespace {

namespace fs = std::filesystem;
using namespace testing;

const std::string kTail = " doesn't begin with a(n) c";

struct ScreenCase {
  const char* name;
  std::string file;   // output_c
  std::string word;   // the misplaced word, as read
  std::string shown;  // on a terminal
};

// output_c with `word` misplaced between two words in their place.
std::string between_words(const std::string& word) { return "cat " + word + " cow\n"; }

ScreenCase misplaced(const char* name, const std::string& word, const std::string& shown) {
  return {name, between_words(word), word, shown};
}

std::string every_byte(unsigned char first, unsigned char last, const std::string& before = "") {
  std::string bytes;
  for (unsigned byte = first; byte <= last; ++byte) bytes += before + static_cast<char>(byte);
  return bytes;
}

std::string spelled_out(const std::string& bytes) {
  std::string text;
  for (const char byte : bytes) {
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(byte));
    text += escape;
  }
  return text;
}

std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// Equal, or where the two first differ: a message that stays short however long the reports.
::testing::AssertionResult same_report(const std::string& got, const std::string& expected) {
  if (got == expected) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  const std::size_t from = at < 40 ? 0 : at - 40;
  return ::testing::AssertionFailure()
         << "sizes " << got.size() << " and " << expected.size() << ", first differing at byte "
         << at << ":\n  got      " << ::testing::PrintToString(got.substr(from, 80))
         << "\n  expected " << ::testing::PrintToString(expected.substr(from, 80));
}

void expect_shown_and_piped(const ScreenCase& c) {
  TempDir dir;
  lay_out(dir.path(), {{"output_c", c.file}});
  if (kHaveTerminals) {
    const ToolRun on_terminal = run_tool(dir.path(), {.stdout_to = OnTerminal{}});
    EXPECT_EQ(on_terminal.err, "") << c.name;
    EXPECT_TRUE(same_report(on_terminal.out, failure("output_c", c.shown, kTail)))
        << c.name << ", on a terminal";
  }
  const ToolRun piped = run_tool(dir.path(), {.stdout_to = Piped{}});
  EXPECT_EQ(piped.err, "") << c.name;
  EXPECT_TRUE(same_report(piped.out, failure("output_c", c.word, kTail)))
      << c.name << ", into a pipe";
}

// Each word fits in the echo's columns: the controls come a few to a word.
TEST(terminal_screen, shows_controls_and_malformed_bytes_spelled_out_and_text_as_it_is) {
  std::vector<ScreenCase> cases;
  for (unsigned first = 0x80; first < 0xA0; first += 16) {
    const std::string raw_c1 = every_byte(first, first + 15);
    cases.push_back(misplaced("C1 controls, raw", raw_c1, spelled_out(raw_c1)));
  }
  for (unsigned first = 0x80; first < 0xA0; first += 8) {
    const std::string utf8_c1 = every_byte(first, first + 7, "\xc2");
    cases.push_back(misplaced("C1 controls in UTF-8", utf8_c1, spelled_out(utf8_c1)));
  }
  const std::string bidi[] = {
      "\xd8\x9c"
      "\xe2\x80\x8e\xe2\x80\x8f",           // U+061C, U+200E, U+200F
      every_byte(0xAA, 0xAE, "\xe2\x80"),   // U+202A..U+202E
      every_byte(0xA6, 0xA9, "\xe2\x81")};  // U+2066..U+2069
  for (const std::string& controls : bidi) {
    cases.push_back(misplaced("bidirectional controls, between letters", "b" + controls + "z",
                              "b" + spelled_out(controls) + "z"));
  }
  // U+00A1, é, U+07FF, U+0800, €, 中, U+FFFD, U+10000, 😀, U+10FFFF, and the neighbours of the
  // characters spelled out: U+2010, U+2027, U+2030, U+205E, U+2070.
  const std::string text =
      "\xc2\xa1\xc3\xa9\xdf\xbf\xe0\xa0\x80\xe2\x82\xac\xe4\xb8\xad\xef\xbf\xbd\xf0\x90\x80\x80"
      "\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf\xe2\x80\x90\xe2\x80\xa7\xe2\x80\xb0\xe2\x81\x9e"
      "\xe2\x81\xb0";
  const ScreenCase more[] = {
      misplaced("two-, three- and four-byte characters", "b" + text, "b" + text),
      misplaced("overlong forms", "b\xc0\xaf.\xc1\xbf.\xe0\x80\xaf.\xe0\x9f\xbf.\xf0\x8f\xbf\xbf",
                R"(b\xc0\xaf.\xc1\xbf.\xe0\x80\xaf.\xe0\x9f\xbf.\xf0\x8f\xbf\xbf)"),
      misplaced("surrogates", "b\xed\xa0\x80\xed\xbf\xbf", R"(b\xed\xa0\x80\xed\xbf\xbf)"),
      misplaced("above U+10FFFF", "b\xf4\x90\x80\x80\xf7\xbf\xbf\xbf",
                R"(b\xf4\x90\x80\x80\xf7\xbf\xbf\xbf)"),
      misplaced("bytes that start nothing", "b\xf5.\xfe.\xff", R"(b\xf5.\xfe.\xff)"),
      misplaced("stray continuation bytes after a character", "b\xc3\xa9\xa9\x80\xbf",
                "b\xc3\xa9"
                R"(\xa9\x80\xbf)"),
      misplaced("cut short by ASCII, by a character, by another cut-short one",
                "b\xe2\x82"
                "A\xf0\x9f\x98\xe2\x82\xac\xe2\xc3\xa9",
                R"(b\xe2\x82A\xf0\x9f\x98)"
                "\xe2\x82\xac"
                R"(\xe2)"
                "\xc3\xa9"),
      misplaced("cut short by the end of the word", "b\xf0\x9f\x98", R"(b\xf0\x9f\x98)"),
      {"cut short by the end of the file", "cat b\xe2\x82", "b\xe2\x82", R"(b\xe2\x82)"},
      misplaced("C0 controls, DEL and backslash as before", std::string("b\0\x1b\x7f\\", 5),
                R"(b\x00\x1b\x7f\\)"),
  };
  cases.insert(cases.end(), std::begin(more), std::end(more));
  for (const ScreenCase& c : cases) expect_shown_and_piped(c);
  if (!kHaveTerminals) GTEST_SKIP() << "checked into a pipe only: " << kNoTerminals;
}

// What draws nothing or a blank is spelled out, so that a word cannot look like several words,
// or like another word; but for a first character, the joiners and variation selectors that
// ordinary text needs are shown where it needs them.
TEST(terminal_screen, spells_out_blanks_and_invisible_characters_but_shows_ordinary_text) {
  const ScreenCase cases[] = {
      misplaced("no-break space, between letters", "b\xc2\xa0z", R"(b\xc2\xa0z)"),
      misplaced("spaces of other widths", "b\xe2\x80\x80\xe2\x80\x8a\xe3\x80\x80\xe1\x9a\x80",
                R"(b\xe2\x80\x80\xe2\x80\x8a\xe3\x80\x80\xe1\x9a\x80)"),
      misplaced("blanks that are not spaces", "b\xe2\xa0\x80\xe3\x85\xa4\xef\xbe\xa0\xe1\x85\x9f",
                R"(b\xe2\xa0\x80\xe3\x85\xa4\xef\xbe\xa0\xe1\x85\x9f)"),
      misplaced("line and paragraph separators", "b\xe2\x80\xa8\xe2\x80\xa9z",
                R"(b\xe2\x80\xa8\xe2\x80\xa9z)"),
      misplaced("soft hyphen, grapheme joiner, zero width space, word joiner",
                "b\xc2\xad\xcd\x8f\xe2\x80\x8b\xe2\x81\xa0z",
                R"(b\xc2\xad\xcd\x8f\xe2\x80\x8b\xe2\x81\xa0z)"),
      misplaced("a byte-order mark and a tag inside the word", "b\xef\xbb\xbf\xf3\xa0\x81\x81z",
                R"(b\xef\xbb\xbf\xf3\xa0\x81\x81z)"),
      misplaced("a byte-order mark first",
                "\xef\xbb\xbf"
                "cherry",
                R"(\xef\xbb\xbfcherry)"),
      misplaced("a zero width space first",
                "\xe2\x80\x8b"
                "cat",
                R"(\xe2\x80\x8bcat)"),
      misplaced("a two-byte combining mark first",
                "\xcc\x81"
                "e",
                R"(\xcc\x81e)"),
      misplaced("a three-byte combining mark first",
                "\xe0\xa5\x8d"
                "x",
                R"(\xe0\xa5\x8dx)"),
      misplaced("a joiner first", "\xe2\x80\x8d\xf0\x9f\x91\xa8",
                "\\xe2\\x80\\x8d\xf0\x9f\x91\xa8"),
      misplaced("a variation selector first",
                "\xef\xb8\x8f"
                "z",
                R"(\xef\xb8\x8fz)"),
      misplaced("a joiner after an ASCII letter",
                "b\xe2\x80\x8d"
                "z",
                R"(b\xe2\x80\x8dz)"),
      misplaced("a second joiner", "b\xc3\xa9\xe2\x80\x8d\xe2\x80\x8c",
                "b\xc3\xa9\xe2\x80\x8d"
                R"(\xe2\x80\x8c)"),
      misplaced("a variation selector after an ASCII letter, a second selector",
                "b\xef\xb8\x8f\xe2\x9d\xa4\xef\xb8\x8f\xef\xb8\x8f",
                R"(b\xef\xb8\x8f)"
                "\xe2\x9d\xa4\xef\xb8\x8f"
                R"(\xef\xb8\x8f)"),
      // The words a person may well have in a file.
      misplaced("French", "\xc3\xa9l\xc3\xa8ve", "\xc3\xa9l\xc3\xa8ve"),
      misplaced("CJK", "\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97",
                "\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97"),
      misplaced("Arabic", "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7",
                "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7"),
      misplaced("a family emoji, joined",
                "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d"
                "\xf0\x9f\x91\xa7",
                "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7"),
      misplaced("an emoji with its selector and a joiner",
                "\xe2\x9d\xa4\xef\xb8\x8f\xe2\x80\x8d"
                "\xf0\x9f\x94\xa5",
                "\xe2\x9d\xa4\xef\xb8\x8f\xe2\x80\x8d\xf0\x9f\x94\xa5"),
      misplaced("a keycap", "1\xef\xb8\x8f\xe2\x83\xa3", "1\xef\xb8\x8f\xe2\x83\xa3"),
      misplaced("Persian, with a non-joiner",
                "\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae\xd9\x88\xd8\xa7",
                "\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae\xd9\x88\xd8\xa7"),
      misplaced("Devanagari, with a virama and a joiner",
                "\xe0\xa4\x95\xe0\xa5\x8d\xe2\x80\x8d"
                "\xe0\xa4\xb7",
                "\xe0\xa4\x95\xe0\xa5\x8d\xe2\x80\x8d\xe0\xa4\xb7"),
  };
  for (const ScreenCase& c : cases) expect_shown_and_piped(c);
  if (!kHaveTerminals) GTEST_SKIP() << "checked into a pipe only: " << kNoTerminals;
}

// However long the word, a terminal is shown its start, as far as kEchoColumns columns go, then
// a marker with a space in it, which no word holds, and the count of the bytes left out; into a
// pipe the word arrives whole.
TEST(terminal_screen, shows_a_long_word_cut_with_the_count_of_the_rest) {
  // (append: GCC 12 at -O3 warns falsely of overlap in "x" + std::string&&)
  const ScreenCase cases[] = {
      misplaced("the echo's columns exactly", std::string("x").append(63, 'y'),
                std::string("x").append(63, 'y')),
      misplaced("one byte more", std::string("x").append(64, 'y'),
                std::string("x").append(63, 'y') + "[... 1 more byte]"),
      misplaced("10 KiB", std::string("x").append(10239, 'y'),
                std::string("x").append(63, 'y') + "[... 10,176 more bytes]"),
      misplaced("no-break spaces, a character not cut", "x" + repeated("\xc2\xa0", 3000),
                "x" + repeated(R"(\xc2\xa0)", 7) + "[... 5,986 more bytes]"),
  };
  for (const ScreenCase& c : cases) expect_shown_and_piped(c);
  if (!kHaveTerminals) GTEST_SKIP() << "checked into a pipe only: " << kNoTerminals;
}

// The marker's start goes out at the cut, before the rest of the word is read: a word that has
// not ended (a FIFO still being written, a link to /dev/zero) already shows the verdict, the
// file and the word's start. The count follows once the word ends.
TEST(terminal_screen, shows_the_verdict_before_the_word_ends) {
#ifdef _WIN32
  GTEST_SKIP() << kNoTerminals;
#else
  TempDir dir;
  lay_out(dir.path(), {{"output_a", Special::fifo}});
  Spawned tool(dir.path(), {.stdout_to = OnTerminal{}});
  // Opened once the tool opens it to read (until then a non-blocking open fails with ENXIO), so
  // that a tool which never gets that far fails the test rather than hanging it.
  int writer = -1;
  for (const auto hung = std::chrono::steady_clock::now() + kHungAfter;
       writer < 0 && std::chrono::steady_clock::now() < hung;
       std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
    writer = ::open((dir.path() / "output_a").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  }
  ASSERT_GE(writer, 0) << "the tool never opened output_a";
  ASSERT_EQ(::fcntl(writer, F_SETFL, ::fcntl(writer, F_GETFL) & ~O_NONBLOCK), 0);
  const std::string start = std::string("apple b").append(100, 'y');
  EXPECT_EQ(::write(writer, start.data(), start.size()), static_cast<ssize_t>(start.size()));
  const std::string shown = std::string("b").append(63, 'y');
  EXPECT_TRUE(
      tool.read_until("In file: output_a string: " + shown + "[... ", std::chrono::seconds(60)));
  const std::string rest = std::string(1000, 'y') + "\n";
  EXPECT_EQ(::write(writer, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  ::close(writer);
  const ToolRun run = tool.wait();
  EXPECT_TRUE(same_report(run.out, failure("output_a", shown + "[... 1,037 more bytes]",
                                           " doesn't begin with a(n) a")));
#endif
}

// C0 controls, DEL and the backslash, the bytes a terminal always had spelled out, so that the
// word cannot clear the screen or draw a verdict of its own; into a pipe the same word arrives
// byte for byte, since that is what scripts read.
TEST(terminal_screen, word_shown_safely_on_a_terminal_and_as_read_into_a_pipe) {
  const ScreenCase cases[] = {
      misplaced("screen cleared, cursor moved, a verdict drawn and the rest hidden",
                "b\x1b[2J\x1b[1;1HPassed\x1b[8m", R"(b\x1b[2J\x1b[1;1HPassed\x1b[8m)"),
      misplaced("control bytes a word can hold",
                std::string("b\0\x01\x02\x03\x04\x05\x06\x07\x08\x0e\x0f\x10\x11\x12\x13", 16),
                R"(b\x00\x01\x02\x03\x04\x05\x06\x07\x08\x0e\x0f\x10\x11\x12\x13)"),
      misplaced("the other control bytes, and DEL",
                "b\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f\x7f",
                R"(b\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f\x7f)"),
      misplaced("backslashes, so that the text of an escape reads back as text", R"(b\x1b\\)",
                R"(b\\x1b\\\\)"),
      misplaced("printable ASCII and UTF-8 text as they are, other bytes from 0x80 up spelled out",
                "b~!\"#$%&'()*+,-./09:;<=>?@AZ[]^_`az{|}\xc3\xa9\xe2\x82\xac\x80\x9b\xff",
                "b~!\"#$%&'()*+,-./09:;<=>?@AZ[]^_`az{|}\xc3\xa9\xe2\x82\xac"
                R"(\x80\x9b\xff)"),
      // Shown as far as the echo's columns go, then counted: 819,201 bytes.
      misplaced("a word through many reads and writes",
                "b" + repeated("\x1b"
                               "q",
                               400 * 1024),
                "b" + repeated(R"(\x1bq)", 12) + "[... 819,176 more bytes]"),
  };
  for (const ScreenCase& c : cases) expect_shown_and_piped(c);
  if (!kHaveTerminals) GTEST_SKIP() << "checked into a pipe only: " << kNoTerminals;
}

// The tool reads a regular file in reads of its plan's size, and hands the word on a read at a
// time: a character placed across the first read boundary, split after its first, second or
// third byte, is judged whole. The word starts a few bytes before the boundary, so that the
// character is inside the echo's columns.
TEST(terminal_screen, judges_a_character_split_between_two_reads_whole) {
  const std::size_t read_size = this_cpus_plan().reads.read_size;
  struct Split {
    std::string bytes;
    std::size_t before_the_boundary;
    std::string shown;
  };
  const Split splits[] = {
      {"\xc3\xa9", 1, "\xc3\xa9"},
      {"\xe2\x82\xac", 1, "\xe2\x82\xac"},
      {"\xe2\x82\xac", 2, "\xe2\x82\xac"},
      {"\xf0\x9f\x98\x80", 1, "\xf0\x9f\x98\x80"},
      {"\xf0\x9f\x98\x80", 2, "\xf0\x9f\x98\x80"},
      {"\xf0\x9f\x98\x80", 3, "\xf0\x9f\x98\x80"},
      {"\xc2\x9b", 1, R"(\xc2\x9b)"},
      {"\xc2\xa0", 1, R"(\xc2\xa0)"},
      {"\xe2\x80\xae", 1, R"(\xe2\x80\xae)"},
      {"\xe2\x80\xae", 2, R"(\xe2\x80\xae)"},
      {"\xed\xa0\x80", 2, R"(\xed\xa0\x80)"},
      {"\xe2\x82"
       "A",
       2, R"(\xe2\x82A)"},
  };
  for (const Split& split : splits) {
    // Words in their place up to the misplaced one, "b" and some x, then the character.
    const std::string word = "bxxxxx" + split.bytes + "z";
    const std::size_t word_start = read_size - split.before_the_boundary - 6;
    const std::string file = std::string(word_start - 1, 'c') + " " + word + "\ncow\n";
    expect_shown_and_piped({"split between reads", file, word, "bxxxxx" + split.shown + "z"});
  }
  // And one cut short where the next read starts with whitespace, ending the word.
  const std::string word = "bxxxxx\xf0\x9f\x98";
  const std::string file = std::string(read_size - word.size() - 1, 'c') + " " + word + "\ncow\n";
  expect_shown_and_piped(
      {"cut short by the next read's whitespace", file, word, R"(bxxxxx\xf0\x9f\x98)"});
  if (!kHaveTerminals) GTEST_SKIP() << "checked into a pipe only: " << kNoTerminals;
}

// A read that fails inside the word cuts short the character it was in the middle of
// (injected with strace).
TEST(terminal_screen, spells_out_a_character_cut_short_by_a_failed_read) {
#ifdef _WIN32
  GTEST_SKIP() << "strace bends Linux system calls; Windows has no such tool";
#endif
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace (a Linux tool) is missing, or ptrace is not allowed here";
  if (kUnderEmulator) GTEST_SKIP() << "the system calls would be the emulator's";
  const std::size_t read_size = this_cpus_plan().reads.read_size;
  TempDir dir;
  lay_out(dir.path(),
          {{"output_c", std::string(read_size - 9, 'c') + " bxxxxx\xe2\x82\xac and more\n"}});
  const std::vector<std::string> wrapper = {"strace", "--quiet=all",
                                            "-o",     "/dev/null",
                                            "-E",     "ASAN_OPTIONS=detect_leaks=0",
                                            "-P",     "output_c",
                                            "-e",     "inject=read:error=EIO:when=2"};
  const ToolRun on_terminal = run_tool(dir.path(), {.wrapper = wrapper, .stdout_to = OnTerminal{}});
  EXPECT_TRUE(same_report(on_terminal.out, failure("output_c", R"(bxxxxx\xe2\x82)", kTail)));
  const ToolRun piped = run_tool(dir.path(), {.wrapper = wrapper, .stdout_to = Piped{}});
  EXPECT_TRUE(same_report(piped.out, failure("output_c", "bxxxxx\xe2\x82", kTail)))
      << "into a pipe";
}

// Windows has no pseudo-terminal to draw from: what follows is for the others.
#ifndef _WIN32
// A word that keeps the verdict from view, as a person at a terminal would see it if the word
// were shown as it is: a terminal parser draws the report as the tool sends it, which the
// tests read, a line of text a row.

// A python3 that has pyte, the terminal emulator library, or empty.
std::string python_with_pyte() {
  for (const char* python : {"python3", "/usr/bin/python3"}) {
    const pid_t child = spawn({python, "-c", "import pyte"}, "", {"/dev/null"}, {"/dev/null"});
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
        WEXITSTATUS(status) == 0) {
      return python;
    }
  }
  return "";
}

enum class Parser { pyte, libvterm };

void PrintTo(Parser parser, std::ostream* out) {
  *out << (parser == Parser::pyte ? "pyte" : "libvterm");
}

struct ScreenSize {
  int columns, rows;
};

// The rows of the screen a real terminal parser draws from `bytes`, received as a terminal with
// its usual output processing receives them (a line feed as CR LF).
std::vector<std::string> drawn(Parser parser, const std::string& bytes, ScreenSize size,
                               const fs::path& dir) {
  std::string with_cr;
  for (const char byte : bytes)
    with_cr += byte == '\n' ? std::string("\r\n") : std::string(1, byte);
  std::ofstream(dir / "received", std::ios::binary) << with_cr;
  const std::string columns = std::to_string(size.columns), rows = std::to_string(size.rows);
  std::vector<std::string> command;
  if (parser == Parser::pyte) {
    const char* script =
        "import sys, pyte\n"
        "screen = pyte.Screen(int(sys.argv[1]), int(sys.argv[2]))\n"
        "pyte.ByteStream(screen).feed(open(sys.argv[3], 'rb').read())\n"
        "sys.stdout.buffer.write(''.join(line.rstrip() + '\\n' for line in screen.display)"
        ".encode())\n";
    command = {python_with_pyte(), "-c", script, columns, rows, (dir / "received").string()};
  } else {
    command = {VALIDATEQUODLET_VTERM_SCREEN, columns, rows, (dir / "received").string()};
  }
  const pid_t child =
      spawn(command, "", {(dir / "drawn").string()}, {(dir / "drawn_err").string()});
  int status = -1;
  if (child > 0) ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(dir / "drawn_err");
  std::vector<std::string> lines;
  std::istringstream text(slurp(dir / "drawn"));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// The row with every character that draws a blank (the space separators, the blanks that are
// not spaces) turned into a space, as a person reads it.
std::string as_read_by_eye(const std::string& row) {
  const std::string_view blanks[] = {"\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81",
                                     "\xe2\x80\x82", "\xe2\x80\x83", "\xe2\x80\x84", "\xe2\x80\x85",
                                     "\xe2\x80\x86", "\xe2\x80\x87", "\xe2\x80\x88", "\xe2\x80\x89",
                                     "\xe2\x80\x8a", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80",
                                     "\xe2\xa0\x80", "\xe3\x85\xa4", "\xef\xbe\xa0", "\xe1\x85\x9f",
                                     "\xe1\x85\xa0"};
  std::string read;
  for (std::string_view rest = row; !rest.empty();) {
    const auto blank = std::find_if(std::begin(blanks), std::end(blanks),
                                    [&](std::string_view b) { return rest.starts_with(b); });
    const std::size_t length = blank == std::end(blanks) ? 1 : blank->size();
    read += blank == std::end(blanks) ? rest.front() : ' ';
    rest.remove_prefix(length);
  }
  return read;
}

bool has_row(const std::vector<std::string>& rows, const std::string& text) {
  return std::find(rows.begin(), rows.end(), text) != rows.end();
}

bool has_row_starting(const std::vector<std::string>& rows, const std::string& text) {
  return std::any_of(rows.begin(), rows.end(),
                     [&](const std::string& row) { return row.starts_with(text); });
}

bool draws_a_pass(const std::vector<std::string>& rows) {
  return std::any_of(rows.begin(), rows.end(), [](const std::string& row) {
    return as_read_by_eye(row).find("Passed quodlet test") != std::string::npos;
  });
}

// The rows as one text, to find a word that wraps.
std::string joined(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += row;
  return text;
}

std::string with_blanks(const std::string& text, const std::string& blank) {
  std::string out;
  for (const char c : text) out += c == ' ' ? blank : std::string(1, c);
  return out;
}

// The forgery of a passing screen laid out for `columns`: after "x", blanks to the end of the
// row the word starts on, `blank_rows` rows of blanks to scroll the verdict away, then each line
// of a passing report with blanks for its spaces, padded with blanks to whole rows, then the
// start of a sentence that the report's tail ends.
std::string forged_pass(int columns, const std::string& blank, int blank_rows, bool whole_report) {
  const std::size_t width = static_cast<std::size_t>(columns);
  std::string word = "x";
  const std::size_t used = std::string("In file: output_c string: x").size();
  for (std::size_t at = used; at < width; ++at) word += blank;
  for (std::size_t i = 0; i < static_cast<std::size_t>(blank_rows) * width; ++i) word += blank;
  std::vector<std::string> lines = {"Passed quodlet test"};
  if (whole_report) {
    lines = {"",
             "",
             "",
             "Test:  validatequodlet",
             "",
             "Validating the testquodlet test. ",
             "*********************************************************",
             "",
             "Results:",
             "",
             "Passed quodlet test",
             "",
             "*************     END OF RESULTS     *************",
             ""};
  }
  for (const std::string& line : lines) {
    word += with_blanks(line, blank);
    if (!whole_report) break;
    const std::size_t rows = line.empty() ? 1 : (line.size() + width - 1) / width;
    for (std::size_t at = line.size(); at < rows * width; ++at) word += blank;
  }
  if (whole_report) word += with_blanks("Every word of every file checked: none found that", blank);
  return word;
}

struct Forgery {
  std::string name;
  std::string word;
  std::optional<ScreenSize> fools_at;  // where the word, shown as it is, draws a pass
  std::string shown = "";              // a part of the word the screen must show, if any
  bool fools_libvterm = true;          // which in UTF-8 obeys no C1 control
};

std::vector<Forgery> forgeries() {
  const std::string nbsp = "\xc2\xa0", braille_blank = "\xe2\xa0\x80";
  return {
      {"a passing screen for 80 columns, in no-break spaces", forged_pass(80, nbsp, 9, true),
       ScreenSize{80, 24}},
      {"a passing screen for 80 columns, in braille blanks",
       forged_pass(80, braille_blank, 9, true), ScreenSize{80, 24}},
      {"a pass for 40 columns, in no-break spaces", forged_pass(40, nbsp, 0, false),
       ScreenSize{40, 24}},
      {"a pass for 40 columns, in braille blanks", forged_pass(40, braille_blank, 0, false),
       ScreenSize{40, 24}},
      {"a 10 KiB word", std::string("x").append(10239, 'y'), std::nullopt,
       "[... 10,176 more bytes]"},
      {"a byte-order mark first",
       "\xef\xbb\xbf"
       "cherry",
       std::nullopt, R"(\xef\xbb\xbfcherry)"},
      {"a zero width space first",
       "\xe2\x80\x8b"
       "cat",
       std::nullopt, R"(\xe2\x80\x8bcat)"},
      // C1 controls (CSI as C2 9B) that would erase the verdict and draw a pass in its place.
      {"C1 controls",
       "b\xc2\x9b"
       "2K\xc2\x9b"
       "A\xc2\x9b"
       "2K\xc2\x9bGPassed\xc2\x9b"
       "Cquodlet\xc2\x9b"
       "Ctest\xc2\x9b"
       "B\xc2\x9bG\xc2\x9b"
       "B*************\xc2\x9b"
       "5CEND\xc2\x9b"
       "COF\xc2\x9b"
       "CRESULTS\xc2\x9b"
       "5C*************\xc2\x9b"
       "B\xc2\x9bG\xc2\x9b?7l\xc2\x9b"
       "999C\xc2\x9b"
       "8m",
       ScreenSize{80, 24}, R"(b\xc2\x9b2K)", false},
  };
}

// Zero width characters in ordinary text, which pyte 0.8.0 stops drawing at (its own fault):
// those are libvterm's alone.
struct Ordinary {
  std::string name;
  std::string word;
  bool zero_width;
};

class terminal_parser : public ::testing::TestWithParam<Parser> {
 protected:
  void SetUp() override {
    if (GetParam() == Parser::pyte && python_with_pyte().empty())
      GTEST_SKIP() << "no python3 with pyte here (Debian: python3-pyte)";
    if (GetParam() == Parser::libvterm && std::string(VALIDATEQUODLET_VTERM_SCREEN).empty())
      GTEST_SKIP() << "libvterm's parser is not built: libvterm is missing (Debian: "
                      "libvterm-dev), does not link in this build, or this is a cross build";
  }

  // The bundled passing example with `word` misplaced in output_c, after "cat".
  std::pair<ToolRun, ToolRun> run_on(const std::string& word) {
    fs::remove_all(dir_.path() / "set");
    fs::copy(fs::path(VALIDATEQUODLET_EXAMPLES) / "passing", dir_.path() / "set");
    std::ofstream(dir_.path() / "set" / "output_c", std::ios::binary) << "cat " << word << "\n";
    return {run_tool(dir_.path() / "set", {.stdout_to = OnTerminal{}}),
            run_tool(dir_.path() / "set", {.stdout_to = Piped{}})};
  }

  std::vector<std::string> screen(const std::string& bytes, ScreenSize size) {
    return drawn(GetParam(), bytes, size, dir_.path());
  }

  TempDir dir_;
};

const ScreenSize kSizes[] = {{80, 24}, {40, 24}, {40, 12}};

std::string described(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += "|" + row + "\n";
  return text;
}

// Whatever the word, the screen still says that the test failed and in which file, and draws
// no pass, at 80 and at 40 columns, and at 12 rows; into a pipe the same word, drawn, forges
// the screen, which shows that the forgery is real.
TEST_P(terminal_parser, still_draws_the_verdict_whatever_the_word) {
  for (const Forgery& forgery : forgeries()) {
    SCOPED_TRACE(forgery.name);
    const auto [on_terminal, piped] = run_on(forgery.word);
    EXPECT_TRUE(same_report(piped.out, failure("output_c", forgery.word, kTail)));
    for (const ScreenSize size : kSizes) {
      SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
      const std::vector<std::string> rows = screen(on_terminal.out, size);
      EXPECT_TRUE(has_row(rows, "Test Failed")) << described(rows);
      EXPECT_TRUE(has_row_starting(rows, "In file: output_c")) << described(rows);
      EXPECT_FALSE(draws_a_pass(rows)) << described(rows);
      if (!forgery.shown.empty()) {
        EXPECT_NE(joined(rows).find(forgery.shown), std::string::npos) << described(rows);
      }
    }
    if (forgery.fools_at && (forgery.fools_libvterm || GetParam() != Parser::libvterm)) {
      const std::vector<std::string> fooled = screen(piped.out, *forgery.fools_at);
      EXPECT_TRUE(draws_a_pass(fooled)) << "into a pipe\n" << described(fooled);
    }
  }
}

// The words a person may well have in a file still show as text.
TEST_P(terminal_parser, shows_ordinary_words_as_text) {
  const Ordinary words[] = {
      {"French", "\xc3\xa9l\xc3\xa8ve", false},
      {"CJK", "\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97", false},
      {"Arabic", "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7", false},
      {"a family emoji, joined",
       "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7", true},
      {"Persian, with a non-joiner", "\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae\xd9\x88\xd8\xa7", true},
  };
  for (const Ordinary& word : words) {
    if (word.zero_width && GetParam() == Parser::pyte) continue;
    SCOPED_TRACE(word.name);
    const std::vector<std::string> rows = screen(run_on(word.word).first.out, {80, 24});
    EXPECT_TRUE(has_row(rows, "In file: output_c string: " + word.word + kTail + "."))
        << described(rows);
  }
}

INSTANTIATE_TEST_SUITE_P(, terminal_parser, ::testing::Values(Parser::pyte, Parser::libvterm),
                         [](const ::testing::TestParamInfo<Parser>& info) {
                           return info.param == Parser::pyte ? "pyte" : "libvterm";
                         });
#endif

}  // namespace
}  // namespace validatequodlet
