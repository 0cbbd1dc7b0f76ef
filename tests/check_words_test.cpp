// SPDX-License-Identifier: MIT
// The word check of one file, fed by a scripted reader so that reads can be split anywhere,
// interrupted or made to fail at a chosen point.
#include "check_words.h"

#include <fcntl.h>  // open
#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>  // _open, _close
#else
#include <unistd.h>  // close
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "plan.h"

namespace validatequodlet {
namespace {

// One answer of the scripted reader: bytes, or a failed read with this errno.
using Step = std::variant<std::string, int>;

struct ScriptedReader {
  std::vector<Step> steps;
  std::size_t next = 0;

  ssize_t operator()(std::span<unsigned char> into) {
    if (next == steps.size()) return 0;
    if (const int* error = std::get_if<int>(&steps[next])) {
      ++next;
      errno = *error;
      return -1;
    }
    std::string& bytes = std::get<std::string>(steps[next]);
    // Hand out at most what fits; the rest stays for the next call.
    const std::size_t n = std::min(bytes.size(), into.size());
    std::memcpy(into.data(), bytes.data(), n);
    bytes.erase(0, n);
    if (bytes.empty()) ++next;
    return static_cast<ssize_t>(n);
  }
};

struct Result {
  ScanOutcome outcome;
  std::string report;
  std::size_t steps_left;
};

// Reads of at most `read_size` bytes, landing in three slots in turn, as in the program.
Result check(std::vector<Step> steps, Rule rule, std::size_t read_size = 4) {
  std::FILE* sink = std::tmpfile();
  ScriptedReader reader{std::move(steps)};
  std::vector<unsigned char> slots(3 * read_size);
  ScanOutcome outcome;
  {
    Report report(Output::to(fileno(sink)));
    outcome =
        check_words(reader, *this_cpus_plan().kernel, slots, read_size, "output_a", rule, report);
  }
  std::string written;
  std::rewind(sink);
  for (int c; (c = std::fgetc(sink)) != EOF;) written += static_cast<char>(c);
  std::fclose(sink);
  return {outcome, written, reader.steps.size() - reader.next};
}

const std::string kFailureHead = "Test Failed\nIn file: output_a string: ";
const std::string kLetterTail = " doesn't begin with a(n) a.\n";

struct CheckCase {
  const char* name;
  std::vector<Step> steps;
  ScanOutcome outcome;
  std::string report;
};

TEST(check_words, case_table) {
  const CheckCase cases[] = {
      {"empty file", {}, ScanOutcome::clean, ""},
      {"whitespace only", {" \t\r\n\v\f  "}, ScanOutcome::clean, ""},
      {"clean words across reads", {"appl", "e A", "PPLE\r\n", "a"}, ScanOutcome::clean, ""},
      {"word split over reads and blocks",
       {"apple ba", "nanaSPLIT", "ted more"},
       ScanOutcome::failed,
       kFailureHead + "bananaSPLITted" + kLetterTail},
      {"last word without a final line feed",
       {"apple b"},
       ScanOutcome::failed,
       kFailureHead + "b" + kLetterTail},
      {"carriage return never ends up in a word",
       {"a\r\nbob\r\n"},
       ScanOutcome::failed,
       kFailureHead + "bob" + kLetterTail},
      {"only the first of two offending words",
       {"a b c"},
       ScanOutcome::failed,
       kFailureHead + "b" + kLetterTail},
      {"NUL and high bytes are echoed as read",
       {std::string("a \0\xFFz\xC3\xA9 q", 9)},
       ScanOutcome::failed,
       kFailureHead + std::string("\0\xFFz\xC3\xA9", 5) + kLetterTail},
      {"interrupted reads are retried", {"apple ", EINTR, EINTR, "axe"}, ScanOutcome::clean, ""},
      {"interrupted read inside a word",
       {"apple b", EINTR, "ob"},
       ScanOutcome::failed,
       kFailureHead + "bob" + kLetterTail},
      {"read error is not the end of the data", {"apple", EIO}, ScanOutcome::unreadable, ""},
      {"read error at once", {EISDIR}, ScanOutcome::unreadable, ""},
      {"finding before the error wins",
       {"apple bo", "b", EIO},
       ScanOutcome::failed,
       kFailureHead + "bob" + kLetterTail},
  };
  for (const CheckCase& c : cases) {
    const Result result = check(c.steps, letter_rule('a'));
    EXPECT_EQ(result.outcome, c.outcome) << c.name;
    EXPECT_EQ(result.report, c.report) << c.name;
  }
}

// Clean words for output_a, `size` bytes, ending in whitespace.
std::string clean_words(std::size_t size) {
  std::string text;
  while (text.size() < size) text += text.size() % 4 == 3 ? ' ' : (text.size() % 8 < 4 ? 'a' : 'A');
  if (size > 0) text.back() = '\n';
  return text;
}

// `text` handed out in reads of `read_size` bytes.
std::vector<Step> in_reads(const std::string& text, std::size_t read_size) {
  std::vector<Step> steps;
  for (std::size_t i = 0; i < text.size(); i += read_size)
    steps.push_back(text.substr(i, read_size));
  return steps;
}

// Whether the byte before a read was whitespace is carried from read to read by the check
// itself: every read size from 1 to past two of the scan's groups, with a read boundary just
// before a misplaced word, inside a word, and inside a run of whitespace.
TEST(check_words, carries_whitespace_across_reads_of_every_size) {
  const std::size_t largest = 2 * this_cpus_plan().kernel->group_size + 64;
  for (std::size_t read = 1; read <= largest; ++read) {
    const char space = " \t\n\v\f\r"[read % 6];
    struct {
      const char* name;
      std::string text;
      std::string report;
    } const cases[] = {
        {"misplaced word at the start of a read after whitespace", clean_words(read) + "bad a",
         kFailureHead + "bad" + kLetterTail},
        {"clean word split across reads", clean_words(read - 1) + "abc A", ""},
        {"misplaced word split across reads", clean_words(read - 1) + "bad a",
         kFailureHead + "bad" + kLetterTail},
        // (append: GCC 12 at -O3 warns falsely of overlap in "a" + std::string&&)
        {"whitespace split across reads", std::string("a").append(read, space) + "b a",
         kFailureHead + "b" + kLetterTail},
    };
    for (const auto& c : cases) {
      const Result result = check(in_reads(c.text, read), letter_rule('a'), 4096);
      ASSERT_EQ(result.report, c.report) << c.name << ", reads of " << read;
    }
  }
}

TEST(check_words, names_the_first_byte_as_read_under_the_no_letter_rule) {
  EXPECT_EQ(check({"1st _x Zebra"}, no_letter_rule()).report,
            kFailureHead + "Zebra begins with a(n) Z.\n");
  EXPECT_EQ(check({"apple"}, no_letter_rule()).report,
            kFailureHead + "apple begins with a(n) a.\n");
}

TEST(check_words, names_the_expected_letter_whatever_the_word_began_with) {
  EXPECT_EQ(check({"Banana"}, letter_rule('c')).report,
            "Test Failed\nIn file: output_a string: Banana doesn't begin with a(n) c.\n");
}

TEST(check_words, reads_nothing_after_the_offending_word) {
  const Result result = check({"a bad", " word", "more", "and more"}, letter_rule('a'), 64);
  EXPECT_EQ(result.outcome, ScanOutcome::failed);
  EXPECT_EQ(result.steps_left, 2u);  // the word ended in the second read
}

TEST(check_words, reads_no_further_once_the_output_is_gone) {
  // Linux's /dev/full, where every write fails with ENOSPC.
#ifdef _WIN32
  GTEST_SKIP() << "no /dev/full on Windows, nor any device whose every write fails";
  const int full_disk = -1;
#else
  const int full_disk = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full_disk < 0) GTEST_SKIP() << "no /dev/full here (Linux has one)";
#endif
  ScriptedReader reader{{"a bad", "word", "going", "on", "and on"}};
  std::vector<unsigned char> slots(8);
  ScanOutcome outcome;
  {
    Report report(Output::to(full_disk));
    outcome = check_words(reader, *this_cpus_plan().kernel, slots, slots.size(), "output_a",
                          letter_rule('a'), report);
    EXPECT_TRUE(report.output_gone());
  }
#ifndef _WIN32
  ::close(full_disk);
#endif
  EXPECT_EQ(outcome, ScanOutcome::failed);
  EXPECT_EQ(reader.next, 1u) << "read on after the first write failed";
}

TEST(check_words, echoes_a_word_many_blocks_long_whole) {
  const std::string word = "b" + std::string(100'000, 'x') + "y";
  const Result result = check({"apple " + word + " c"}, letter_rule('a'), 4096);
  EXPECT_EQ(result.report, kFailureHead + word + kLetterTail);
}

}  // namespace
}  // namespace validatequodlet
