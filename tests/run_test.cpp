// SPDX-License-Identifier: MIT
// End to end: each case lays out a fresh directory, runs the real binary there and compares the
// whole report, standard error and the exit status.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "output_set.h"
#include "tool_runner.h"

namespace validatequodlet {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Every file correctly placed, with all kinds of separators and no final line feed in one.
Layout well_sorted() {
  Layout layout;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    const std::string lower(1, letter), upper(1, static_cast<char>(letter - 0x20));
    layout["output_" + lower] = lower + "pple " + upper + "PPLE\r\n" + lower + "1\t" + lower +
                                "-b\v\f" + upper + std::string("\0\xFF", 2) + "\n\n" + lower;
  }
  layout["output_default"] = std::string("1st 42\r\n_x\t-y (apple @ [ ` { \x80z \xFF\0", 33);
  return layout;
}

Layout with(Layout layout, const Layout& changes) {
  for (const auto& [name, entry] : changes) layout[name] = entry;
  return layout;
}

struct RunCase {
  const char* name;
  Layout layout;
  std::string expected;
};

TEST(validatequodlet, report_table) {
  // (append: GCC 12 at -O3 warns falsely of overlap in "b" + std::string&&)
  const std::string big_word = std::string("b").append(3 * 1024 * 1024, 'q') + "z";
  const RunCase cases[] = {
      {"all files empty", {}, kPass},
      {"every word in its place", well_sorted(), kPass},
      {"misplaced word in a lettered file", with(well_sorted(), {{"output_c", "cat banana cod"}}),
       failure("output_c", "banana", " doesn't begin with a(n) c")},
      {"expected letter named whatever the word began with",
       {{"output_c", "Banana"}},
       failure("output_c", "Banana", " doesn't begin with a(n) c")},
      {"letter in the default file, upper case",
       with(well_sorted(), {{"output_default", "1 Zebra"}}),
       failure("output_default", "Zebra", " begins with a(n) Z")},
      {"letter in the default file, lower case",
       {{"output_default", "apple"}},
       failure("output_default", "apple", " begins with a(n) a")},
      {"only the first offending word",
       {{"output_b", "b\r\nc\r\nd"}, {"output_c", "x"}},
       failure("output_b", "c", " doesn't begin with a(n) b")},
      {"NUL and high bytes echoed as read",
       {{"output_k", std::string("k \0\xE9t\xFF", 6)}},
       failure("output_k", std::string("\0\xE9t\xFF", 4), " doesn't begin with a(n) k")},
      // A byte like any other: a read in text mode (Windows) would end the file at it.
      {"byte 0x1A inside words before a misplaced word",
       {{"output_c", "cat c\x1a\x1a cod\x1a\r\nbanana"}},
       failure("output_c", "banana", " doesn't begin with a(n) c")},
      {"byte 0x1A beginning the misplaced word, echoed as read",
       {{"output_c", "cat\n\x1a\x1a cow"}},
       failure("output_c", "\x1a\x1a", " doesn't begin with a(n) c")},
      // A carriage return is whitespace, alone or before a line feed, as the bytes are read.
      {"carriage returns around a misplaced word",
       {{"output_c", "cat\rcod\r\n\rbanana\r\r\ncow"}},
       failure("output_c", "banana", " doesn't begin with a(n) c")},
      {"word far larger than a read block",
       {{"output_a", "a\n" + big_word + "\nb"}},
       failure("output_a", big_word, " doesn't begin with a(n) a")},
      {"missing file; later files never opened",
       {{"output_m", Special::missing},
        {"output_n", Special::fifo},
        {"output_default", Special::fifo}},
       kBanner + "Could not open file: output_m\n"},
      {"misplaced word comes before a missing file",
       {{"output_c", "c b"}, {"output_d", Special::fifo}, {"output_m", Special::missing}},
       failure("output_c", "b", " doesn't begin with a(n) c")},
      {"default file missing", with(well_sorted(), {{"output_default", Special::missing}}),
       kBanner + "Could not open file: output_default\n"},
      {"file that opens but cannot be read",
       {{"output_c", Special::directory}, {"output_d", Special::fifo}},
       kBanner + "Could not read file: output_c\n"},
#ifdef _WIN32
      // (output_A is output_a itself where file names ignore case, as Windows' do.)
      {"files with other names are never opened",
       {{"output_0", Special::fifo}, {"output_aa", Special::fifo}},
       kPass},
#else
      {"files with other names are never opened",
       {{"output_0", Special::fifo}, {"output_aa", Special::fifo}, {"output_A", Special::fifo}},
       kPass},
#endif
  };
  for (const RunCase& c : cases) {
    TempDir dir;
    lay_out(dir.path(), c.layout);
    const ToolRun run = run_tool(dir.path());
    ASSERT_TRUE(run.exited) << c.name << ": killed or hung";
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_EQ(run.err, "") << c.name;
    // Compared in full; gtest prints both sides when they differ.
    EXPECT_EQ(run.out, c.expected) << c.name;
  }
}

TEST(validatequodlet, ignores_its_arguments_and_repeats_its_report_exactly) {
  TempDir dir;
  lay_out(dir.path(), {{"output_q", "q Qu u"}});
  const ToolRun plain = run_tool(dir.path());
  const ToolRun with_args = run_tool(dir.path(), {.args = {"--help", "-x", "output_b"}});
  EXPECT_EQ(plain.out, failure("output_q", "u", " doesn't begin with a(n) q"));
  EXPECT_EQ(with_args.out, plain.out);
  EXPECT_EQ(with_args.status, 0);
}

// The word is echoed as it streams by: peak memory for a 64 MiB word is no more than for a run
// over empty files, give or take a little. Compared, not bounded, so that it holds under an
// emulator too, whose own memory counts with the tool's.
TEST(validatequodlet, memory_does_not_grow_with_the_word) {
  TempDir dir;
  lay_out(dir.path(), {});
  const ToolRun tiny = run_tool(dir.path(), {.stdout_to = "/dev/null"});
  const std::size_t word_size = 64 * 1024 * 1024;
  {
    std::ofstream out(dir.path() / "output_a", std::ios::binary);
    std::string chunk(1024 * 1024, 'x');
    chunk[0] = 'b';
    out << "a ";
    for (std::size_t written = 0; written < word_size; written += chunk.size()) {
      out << chunk;
      chunk[0] = 'x';
    }
  }
  const ToolRun huge = run_tool(dir.path(), {.stdout_to = "/dev/null"});
  ASSERT_TRUE(tiny.exited && huge.exited);
  EXPECT_EQ(huge.status, 0);
  EXPECT_EQ(huge.err, "");
  if (tiny.peak_rss_kib == 0 || huge.peak_rss_kib == 0) {
    GTEST_SKIP() << "the system told no peak memory of the runs here";
  }
  EXPECT_LT(huge.peak_rss_kib - tiny.peak_rss_kib, 4 * 1024)
      << "peak RSS in KiB: " << huge.peak_rss_kib << " for a 64 MiB word, " << tiny.peak_rss_kib
      << " for empty files";
}

// On a terminal too, where the echo shows the word's start, each control byte as four, and
// counts the rest: a word of 2 MiB of ESC bytes takes no more memory than a run over empty
// files. The file is written in pieces, since a spawned child's peak counts its parent's.
TEST(validatequodlet, memory_does_not_grow_with_the_word_shown_on_a_terminal) {
  if (!kHaveTerminals) GTEST_SKIP() << kNoTerminals;
  TempDir dir;
  lay_out(dir.path(), {});
  const ToolRun tiny = run_tool(dir.path(), {.stdout_to = OnTerminal{}});
  const std::size_t word_size = 2 * 1024 * 1024;
  {
    std::ofstream out(dir.path() / "output_a", std::ios::binary);
    const std::string chunk(64 * 1024, '\x1b');
    out << "a b";
    for (std::size_t written = 0; written < word_size; written += chunk.size()) out << chunk;
  }
  const ToolRun huge = run_tool(dir.path(), {.stdout_to = OnTerminal{}});
  ASSERT_TRUE(tiny.exited && huge.exited);
  EXPECT_EQ(huge.err, "");
  // The echo's columns are 'b' and 15 ESC, spelled out; the rest is counted.
  std::string shown = "b";
  for (int i = 0; i < 15; ++i) shown += "\\x1b";
  EXPECT_EQ(huge.out, failure("output_a", shown + "[... 2,097,137 more bytes]",
                              " doesn't begin with a(n) a"));
  EXPECT_LT(huge.peak_rss_kib - tiny.peak_rss_kib, 4 * 1024)
      << "peak RSS in KiB: " << huge.peak_rss_kib << " for a 2 MiB word shown on a terminal, "
      << tiny.peak_rss_kib << " for empty files";
}

// 32-bit targets too open and read files past 4 GiB. A sparse file's hole reads as NUL bytes:
// one long word that the default file's rule lets pass, then the finding past 2^32. The 4 GiB
// take no more memory than a run over empty files.
TEST(validatequodlet, reads_a_file_past_4_gib) {
  TempDir dir;
  lay_out(dir.path(), {{"output_default", Special::missing}});
  const fs::path path = dir.path() / "output_default";
  const std::string tail = " Zebra 1";
  const std::uint64_t past_4_gib = (std::uint64_t{1} << 32) + 4096 + 7;
#ifdef _WIN32
  if (!write_sparse(path, past_4_gib + tail.size(), tail)) {
    GTEST_SKIP() << "this file system stores holes: no sparse files here";
  }
#else
  {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(past_4_gib)),
              static_cast<ssize_t>(tail.size()));
    ::close(fd);
  }
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  if (status.st_blocks * 512 > 64 * 1024 * 1024) {
    GTEST_SKIP() << "this file system stores holes: no sparse files here";
  }
#endif
  const ToolRun run = run_tool(dir.path());
  ASSERT_TRUE(run.exited) << "killed or hung";
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, failure("output_default", "Zebra", " begins with a(n) Z"));
  TempDir empty;
  lay_out(empty.path(), {});
  const ToolRun tiny = run_tool(empty.path());
  if (tiny.peak_rss_kib > 0 && run.peak_rss_kib > 0) {
    EXPECT_LT(run.peak_rss_kib - tiny.peak_rss_kib, 4 * 1024)
        << "peak RSS in KiB: " << run.peak_rss_kib << " over 4 GiB, " << tiny.peak_rss_kib
        << " over empty files";
  }
}

TEST(validatequodlet, exits_0_silently_when_its_reader_is_gone) {
  TempDir dir;
  lay_out(dir.path(), {{"output_a", "a b" + std::string(1 << 20, 'x')}});
  int pipe_ends[2];
  ASSERT_TRUE(open_pipe(pipe_ends));
  close_fd(pipe_ends[0]);  // nobody reads: the first write raises SIGPIPE / EPIPE
  const ToolRun to_closed_pipe = run_tool(dir.path(), {.stdout_to = pipe_ends[1]});
  close_fd(pipe_ends[1]);
  EXPECT_TRUE(to_closed_pipe.exited) << "killed, probably by SIGPIPE";
  EXPECT_EQ(to_closed_pipe.status, 0);
  EXPECT_EQ(to_closed_pipe.err, "");
}

TEST(validatequodlet, exits_0_silently_on_a_full_disk) {
  // Linux's /dev/full, where every write fails with ENOSPC. (Checked first: a run told to write
  // to a path that is not there would create it.)
  if (!fs::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full here (Linux has one)";
  TempDir dir;
  lay_out(dir.path(), {{"output_a", "a b" + std::string(1 << 20, 'x')}});
  const ToolRun to_full_disk = run_tool(dir.path(), {.stdout_to = "/dev/full"});
  EXPECT_TRUE(to_full_disk.exited);
  EXPECT_EQ(to_full_disk.status, 0);
  EXPECT_EQ(to_full_disk.err, "");
}

// The reports kept beside the examples are the ones the package's own test compares against.
TEST(validatequodlet, bundled_examples) {
  const fs::path examples = VALIDATEQUODLET_EXAMPLES;
  EXPECT_EQ(slurp(examples / "passing.report"), kPass);
  EXPECT_EQ(slurp(examples / "failing.report"),
            failure("output_c", "banana", " doesn't begin with a(n) c"));
  // Into a file and into a pipe, the same bytes: a line ends with LF alone everywhere.
  for (const char* example : {"passing", "failing"}) {
    const std::string expected = slurp(examples / (std::string(example) + ".report"));
    EXPECT_EQ(run_tool(examples / example).out, expected) << example << ", into a file";
    EXPECT_EQ(run_tool(examples / example, {.stdout_to = Piped{}}).out, expected)
        << example << ", into a pipe";
  }
}

}  // namespace
}  // namespace validatequodlet
