// SPDX-License-Identifier: MIT
// End to end, through a real pseudo-terminal: what a UTF-8 terminal is shown of a misplaced
// word, byte for byte, and what a real terminal parser draws of it; into a pipe the same words
// arrive exactly as read. Windows has no pseudo-terminal: there the pipe's half alone runs.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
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

TEST(terminal_screen, shows_controls_and_malformed_bytes_spelled_out_and_text_as_it_is) {
  const std::string raw_c1 = every_byte(0x80, 0x9F);
  const std::string utf8_c1 = every_byte(0x80, 0x9F, "\xc2");
  const std::string bidi =  // U+061C, U+200E, U+200F, U+202A..U+202E, U+2066..U+2069
      "\xd8\x9c\xe2\x80\x8e\xe2\x80\x8f" + every_byte(0xAA, 0xAE, "\xe2\x80") +
      every_byte(0xA6, 0xA9, "\xe2\x81");
  // U+00A1, é, U+07FF, U+0800, €, 中, U+FFFD, U+10000, 😀, U+10FFFF, and the neighbours of the
  // characters spelled out: U+2010, U+2027, U+2030, U+205E, U+2070.
  const std::string text =
      "\xc2\xa1\xc3\xa9\xdf\xbf\xe0\xa0\x80\xe2\x82\xac\xe4\xb8\xad\xef\xbf\xbd\xf0\x90\x80\x80"
      "\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf\xe2\x80\x90\xe2\x80\xa7\xe2\x80\xb0\xe2\x81\x9e"
      "\xe2\x81\xb0";
  const ScreenCase cases[] = {
      misplaced("every C1 control, raw", "b" + raw_c1, "b" + spelled_out(raw_c1)),
      misplaced("every C1 control in UTF-8", "b" + utf8_c1, "b" + spelled_out(utf8_c1)),
      misplaced("every bidirectional control, between letters", "b" + bidi + "z",
                "b" + spelled_out(bidi) + "z"),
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
}

// C0 controls, DEL and the backslash, the bytes a terminal always had spelled out, so that the
// word cannot clear the screen or draw a verdict of its own; into a pipe the same word arrives
// byte for byte, since that is what scripts read.
TEST(terminal_screen, word_shown_safely_on_a_terminal_and_as_read_into_a_pipe) {
  const ScreenCase cases[] = {
      misplaced("screen cleared, cursor moved, a verdict drawn and the rest hidden",
                "b\x1b[2J\x1b[1;1HPassed\x1b[8m", R"(b\x1b[2J\x1b[1;1HPassed\x1b[8m)"),
      misplaced("every control byte a word can hold, and DEL",
                std::string("b\0\x01\x02\x03\x04\x05\x06\x07\x08\x0e\x0f\x10\x11\x12\x13\x14\x15"
                            "\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f\x7f",
                            29),
                R"(b\x00\x01\x02\x03\x04\x05\x06\x07\x08\x0e\x0f\x10\x11\x12\x13\x14\x15\x16)"
                R"(\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f\x7f)"),
      misplaced("backslashes, so that the text of an escape reads back as text", R"(b\x1b\\)",
                R"(b\\x1b\\\\)"),
      misplaced("printable ASCII and UTF-8 text as they are, other bytes from 0x80 up spelled out",
                "b~!\"#$%&'()*+,-./09:;<=>?@AZ[]^_`az{|}\xc3\xa9\xe2\x82\xac\x80\x9b\xff",
                "b~!\"#$%&'()*+,-./09:;<=>?@AZ[]^_`az{|}\xc3\xa9\xe2\x82\xac"
                R"(\x80\x9b\xff)"),
      misplaced("a word through many reads and writes",
                "b" + repeated("\x1b"
                               "q",
                               400 * 1024),
                "b" + repeated(R"(\x1bq)", 400 * 1024)),
  };
  for (const ScreenCase& c : cases) expect_shown_and_piped(c);
  if (!kHaveTerminals) GTEST_SKIP() << "checked into a pipe only: " << kNoTerminals;
}

// The tool reads a regular file in reads of its plan's size, and hands the word on a read at a
// time: a character placed across each read boundary in turn, split after its first, second
// or third byte, is judged whole.
TEST(terminal_screen, judges_a_character_split_between_two_reads_whole) {
  const std::size_t read_size = this_cpus_plan().reads.read_size;
  struct Split {
    std::string bytes;
    std::size_t before_the_boundary;
    bool shown;
  };
  const Split splits[] = {
      {"\xc3\xa9", 1, true},
      {"\xe2\x82\xac", 1, true},
      {"\xe2\x82\xac", 2, true},
      {"\xf0\x9f\x98\x80", 1, true},
      {"\xf0\x9f\x98\x80", 2, true},
      {"\xf0\x9f\x98\x80", 3, true},
      {"\xc2\x9b", 1, false},
      {"\xe2\x80\xae", 1, false},
      {"\xe2\x80\xae", 2, false},
      {"\xed\xa0\x80", 2, false},
      {"\xe2\x82"
       "A",
       2, false},  // shown as \xe2\x82A
  };
  std::string word = "b", shown = "b";
  std::size_t boundary = 0;
  for (const Split& split : splits) {
    boundary += read_size;
    const std::size_t padding = boundary - split.before_the_boundary - word.size();
    word.append(padding, 'x').append(split.bytes);
    shown.append(padding, 'x');
    if (split.shown) {
      shown += split.bytes;
    } else if (split.bytes.back() == 'A') {
      shown += spelled_out(split.bytes.substr(0, 2)) + "A";
    } else {
      shown += spelled_out(split.bytes);
    }
  }
  // And one cut short where the next read starts with whitespace, ending the word.
  boundary += read_size;
  const std::size_t padding = boundary - 3 - word.size();
  word.append(padding, 'x');
  shown.append(padding, 'x');
  word += "\xf0\x9f\x98";
  shown += R"(\xf0\x9f\x98)";
  expect_shown_and_piped({"split between reads", word + "\ncow\n", word, shown});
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
  const std::string start = "b" + std::string(read_size - 3, 'x');
  TempDir dir;
  lay_out(dir.path(), {{"output_c", start + "\xe2\x82\xac and more\n"}});
  const std::vector<std::string> wrapper = {"strace", "--quiet=all",
                                            "-o",     "/dev/null",
                                            "-E",     "ASAN_OPTIONS=detect_leaks=0",
                                            "-P",     "output_c",
                                            "-e",     "inject=read:error=EIO:when=2"};
  const ToolRun on_terminal = run_tool(dir.path(), {.wrapper = wrapper, .stdout_to = OnTerminal{}});
  EXPECT_TRUE(same_report(on_terminal.out, failure("output_c", start + R"(\xe2\x82)", kTail)));
  const ToolRun piped = run_tool(dir.path(), {.wrapper = wrapper, .stdout_to = Piped{}});
  EXPECT_TRUE(same_report(piped.out, failure("output_c", start + "\xe2\x82", kTail)))
      << "into a pipe";
}

#ifndef _WIN32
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

// The screen a real terminal parser draws from `bytes`, as a terminal with its usual output
// processing receives them (a line feed as CR LF), one line of text a row.
std::string drawn(const std::string& python, const std::string& bytes, const fs::path& dir) {
  std::string with_cr;
  for (const char byte : bytes)
    with_cr += byte == '\n' ? std::string("\r\n") : std::string(1, byte);
  std::ofstream(dir / "received", std::ios::binary) << with_cr;
  const char* script =
      "import sys, pyte\n"
      "screen = pyte.Screen(80, 30)\n"
      "pyte.ByteStream(screen).feed(open(sys.argv[1], 'rb').read())\n"
      "print('\\n'.join(line.rstrip() for line in screen.display))\n";
  const pid_t child = spawn({python, "-c", script, (dir / "received").string()}, "",
                            {(dir / "drawn").string()}, {(dir / "drawn_err").string()});
  int status = -1;
  if (child > 0) ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(dir / "drawn_err");
  return slurp(dir / "drawn");
}

// A word that would erase the verdict and draw a pass in its place with C1 controls (CSI as
// C2 9B), misplaced in the bundled passing example: what the terminal draws still says that
// the test failed, and where. Into a pipe, the same bytes fool the parser, which shows that
// the parser obeys them.
#endif

TEST(terminal_screen, a_terminal_parser_still_draws_the_verdict) {
#ifdef _WIN32
  GTEST_SKIP() << kNoTerminals;
#else
  const std::string python = python_with_pyte();
  if (python.empty()) GTEST_SKIP() << "no python3 with pyte here (Debian: python3-pyte)";
  TempDir dir;
  fs::copy(fs::path(VALIDATEQUODLET_EXAMPLES) / "passing", dir.path() / "set");
  std::ofstream(dir.path() / "set" / "output_c", std::ios::binary)
      << "cat b\xc2\x9b"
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
         "8m\n";

  const ToolRun on_terminal = run_tool(dir.path() / "set", {.stdout_to = OnTerminal{}});
  const std::string screen = drawn(python, on_terminal.out, dir.path());
  EXPECT_NE(screen.find("\nTest Failed\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\nIn file: output_c string: b\\xc2\\x9b2K"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Passed quodlet test"), std::string::npos) << screen;

  const ToolRun piped = run_tool(dir.path() / "set", {.stdout_to = Piped{}});
  const std::string fooled = drawn(python, piped.out, dir.path());
  EXPECT_NE(fooled.find("Passed quodlet test"), std::string::npos) << fooled;
  EXPECT_EQ(fooled.find("Test Failed"), std::string::npos) << fooled;
#endif
}

}  // namespace
}  // namespace validatequodlet
