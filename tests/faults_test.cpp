// SPDX-License-Identifier: MIT
// End to end under faults of the world around the tool: standard output that is non-blocking or
// whose reader leaves, resource limits set by the parent shell, and system calls that fail
// (injected with strace). On Windows, pipes in the no-wait mode and readers that leave; it has
// no strace, resource limits, pseudo-terminals or hang-up signal. Whatever happens, the run ends
// with status 0 and nothing on standard error, and every byte of the report arrives while the
// reader lives and the limits allow.
#include <gtest/gtest.h>
#if defined(__linux__)
#include <link.h>  // ElfW, PT_INTERP
#endif
#include <signal.h>
#ifndef _WIN32
#include <sys/socket.h>  // socketpair
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>  // std::system
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "output_set.h"
#include "tool_runner.h"

namespace validatequodlet {
namespace {

using namespace testing;

// Sanitizer runtimes reserve terabytes of address space and need a larger stack: limits on
// either say nothing about the tool there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

// output_a takes a few read blocks of clean words; output_b then holds a word of `size` bytes
// that breaks its rule, so the report is that long and leaves in many writes.
std::string clean_words(std::size_t size) {
  std::string words;
  while (words.size() < size) words += "apple Axe a ";
  return words;
}
const std::string kCleanWords = clean_words(600 * 1024);
const std::string kLongWord = "x" + std::string(4 * 1024 * 1024, 'y');
const Layout kLongReport = {{"output_a", kCleanWords}, {"output_b", "b " + kLongWord + " z"}};
const std::string kLongReportText = failure("output_b", kLongWord, " doesn't begin with a(n) b");

// The start of the report when output_b is an endless word of NUL bytes.
std::string endless_report_start(std::size_t size) {
  return (kBanner + "Test Failed\nIn file: output_b string: " + std::string(size, '\0'))
      .substr(0, size);
}

// How the reading end of the pipe behaves.
struct PipeCase {
  const char* name;
  bool non_blocking;        // the tool's end of the pipe, as a parent may hand it on
  int start_after_ms;       // the reader starts this late
  int pause_ms;             // between reads of 16 KiB
  std::size_t leave_after;  // bytes, then it closes its end; 0 reads to the end
  Layout layout;
  std::string expected;  // what the reader receives
};

void PrintTo(const PipeCase& c, std::ostream* out) { *out << c.name; }

class Pipe : public ::testing::TestWithParam<PipeCase> {};

TEST_P(Pipe, report_arrives_whole_while_the_reader_lives) {
  const PipeCase& c = GetParam();
  TempDir dir;
  lay_out(dir.path(), c.layout);
  int ends[2];
  // Close-on-exec, so that the tool holds no copy of the reading end.
  ASSERT_TRUE(open_pipe(ends));
  if (c.non_blocking) {
    ASSERT_TRUE(make_non_blocking(ends[1]));
  }

  Spawned tool(dir.path(), {.stdout_to = ends[1]});
  close_fd(ends[1]);  // the tool holds the only writing end: the reader sees the end with it
  // The reader, in this thread: it gives up after a deadline rather than wait on a hung tool.
  std::string received;
  std::this_thread::sleep_for(std::chrono::milliseconds(c.start_after_ms));
  const auto deadline = std::chrono::steady_clock::now() + kHungAfter;
  while (std::chrono::steady_clock::now() < deadline) {
    std::size_t want = 16 * 1024;
    if (c.leave_after != 0) want = std::min(want, c.leave_after - received.size());
    const std::ptrdiff_t got = read_within(ends[0], received, want, 100);
    if (got < 0) continue;
    if (got == 0) break;
    if (received.size() == c.leave_after) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(c.pause_ms));
  }
  close_fd(ends[0]);
  const ToolRun run = tool.wait();

  ASSERT_TRUE(run.exited) << "killed, or still reading after its reader left";
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(received.size(), c.expected.size());
  EXPECT_TRUE(received == c.expected) << "the bytes received differ from the report";
}

// The cases are named "stdout/...", a name that Windows' C library takes for its own macro.
#pragma push_macro("stdout")
#undef stdout
INSTANTIATE_TEST_SUITE_P(
    stdout, Pipe,
    ::testing::Values(
        PipeCase{"non_blocking_slow_reader", true, 0, 1, 0, kLongReport, kLongReportText},
        PipeCase{"non_blocking_late_reader", true, 300, 0, 0, kLongReport, kLongReportText},
        // A reader that stays hears the verdict of a passing set, however often the run asks
        // whether it is still there (once a MiB).
        PipeCase{"reader_stays_through_a_passing_set",
                 false,
                 0,
                 1,
                 0,
                 {{"output_a", clean_words(4 * 1024 * 1024)}},
                 kPass},
        // The reader leaves while an endless word streams out: the run must end, not read on.
        PipeCase{"non_blocking_reader_leaves",
                 true,
                 0,
                 0,
                 200,
                 {{"output_b", Special::zeros}},
                 endless_report_start(200)},
        PipeCase{"reader_leaves",
                 false,
                 0,
                 0,
                 200,
                 {{"output_b", Special::zeros}},
                 endless_report_start(200)},
        // Many writes in, and in the middle of one: what it got is still the report's start.
        PipeCase{"reader_leaves_in_the_middle_of_a_write", false, 0, 0, 300 * 1024 + 7, kLongReport,
                 kLongReportText.substr(0, 300 * 1024 + 7)}),
    [](const auto& info) { return std::string(info.param.name); });
#pragma pop_macro("stdout")

// A limit or injected fault the tool runs under, as a command it is wrapped in.
struct FaultCase {
  const char* name;
  std::vector<std::string> wrapper;  // the tool's path goes after it
  Layout layout;
  std::string expected;
  bool cut_short = false;      // the limit lets only the start of `expected` through
  bool limits_memory = false;  // on stack or address space: not for sanitizers or an emulator
};

std::vector<std::string> in_shell_with(const std::string& limit) {
  return {"sh", "-c", limit + " && exec \"$0\" \"$@\""};
}

std::vector<std::string> under_strace(std::vector<std::string> filter,
                                      const std::string& log = "/dev/null") {
  std::vector<std::string> command{"strace", "--quiet=all", "-o", log};
  // LeakSanitizer cannot work under ptrace; the sanitizers' other checks still run.
  if (kSanitized) command.insert(command.end(), {"-E", "ASAN_OPTIONS=detect_leaks=0"});
  command.insert(command.end(), filter.begin(), filter.end());
  return command;
}

// strace's -P: trace, and so inject into, only the calls on the output files.
std::vector<std::string> on_output_files(std::vector<std::string> filter) {
  for (const std::string& name : output_names()) filter.insert(filter.begin(), {"-P", name});
  return filter;
}

// Why the tool's system calls cannot be traced or bent here; empty where they can.
std::string why_no_strace() {
#ifdef _WIN32
  return "strace bends Linux system calls; Windows has no such tool";
#endif
  static const bool works = std::system("strace -o /dev/null true >/dev/null 2>&1") == 0;
  if (!works) return "strace (a Linux tool) is missing, or ptrace is not allowed here";
  if (kUnderEmulator) return "the system calls would be the emulator's";
  return "";
}

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class Fault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Fault, run_ends_with_the_report_and_status_0) {
  const FaultCase& c = GetParam();
  const bool traced = c.wrapper.front() == "strace";
  if (traced && !why_no_strace().empty()) GTEST_SKIP() << why_no_strace();
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no resource limits that a parent sets for its child, as ulimit does";
#endif
  if (c.limits_memory && kSanitized)
    GTEST_SKIP() << "memory limits do not apply to sanitizer builds";
  if (c.limits_memory && kUnderEmulator)
    GTEST_SKIP() << "memory limits would apply to the emulator";
#ifndef __linux__
  if (c.limits_memory) GTEST_SKIP() << "the memory limits here are sized for Linux";
#endif
  TempDir dir;
  lay_out(dir.path(), c.layout);
  const ToolRun run = run_tool(dir.path(), {.wrapper = c.wrapper});

  ASSERT_TRUE(run.exited) << "killed or hung";
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  if (c.cut_short) {
    EXPECT_GT(run.out.size(), 0u);
    EXPECT_LT(run.out.size(), c.expected.size());
    EXPECT_TRUE(c.expected.starts_with(run.out)) << "not the start of the report";
  } else {
    EXPECT_EQ(run.out.size(), c.expected.size());
    EXPECT_TRUE(run.out == c.expected) << "the report differs";
  }
}

INSTANTIATE_TEST_SUITE_P(
    limits_and_system_calls, Fault,
    ::testing::Values(
        // A file-size limit (in 512- or 1024-byte units, as the shell counts) far below the report.
        FaultCase{"file_size_limit", in_shell_with("ulimit -f 200"), kLongReport, kLongReportText,
                  true},
        FaultCase{.name = "small_stack",
                  .wrapper = in_shell_with("ulimit -s 32"),
                  .layout = kLongReport,
                  .expected = kLongReportText,
                  .limits_memory = true},
        // Each file is closed after its turn: 27 files pass with room for a few descriptors
        // (a few, not one, in case whoever started the tests left some open).
        FaultCase{"few_file_descriptors", in_shell_with("ulimit -n 8"), {}, kPass},
        FaultCase{"eagain_on_the_first_writes",
                  under_strace({"-e", "inject=write:error=EAGAIN:when=1..5"}), kLongReport,
                  kLongReportText},
        FaultCase{"eio_inside_a_file_before_any_finding",
                  under_strace({"-P", "output_a", "-e", "inject=read:error=EIO:when=2"}),
                  kLongReport, kBanner + "Could not read file: output_a\n"},
        FaultCase{"eintr_on_every_other_open_and_read",
                  under_strace(on_output_files({"-e", "inject=openat,read:error=EINTR:when=1+2"})),
                  kLongReport, kLongReportText},
        FaultCase{"eintr_on_every_other_write",
                  under_strace({"-e", "inject=write:error=EINTR:when=1+2"}), kLongReport,
                  kLongReportText},
        // After EAGAIN the wait for room is itself interrupted, or answers that nothing is
        // ready (which poll() without a timeout should not do): either way, wait again.
        // ("?poll": where the C library waits with ppoll alone, there is no poll to name.)
        FaultCase{"eintr_in_the_wait_for_room",
                  under_strace({"-e", "inject=write:error=EAGAIN:when=1", "-e",
                                "inject=?poll,ppoll:error=EINTR:when=1"}),
                  kLongReport, kLongReportText},
        FaultCase{"wait_for_room_answers_nothing_ready",
                  under_strace({"-e", "inject=write:error=EAGAIN:when=1", "-e",
                                "inject=?poll,ppoll:retval=0:when=1"}),
                  kLongReport, kLongReportText}),
    [](const auto& info) { return std::string(info.param.name); });

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The banner leaves in one write before the first output file is opened, so that a terminal
// shows it while the files are read.
TEST(banner, leaves_in_one_write_before_any_file_is_opened) {
  if (!why_no_strace().empty()) GTEST_SKIP() << why_no_strace();
  TempDir dir, logs;
  lay_out(dir.path(), {});
  const std::string log = (logs.path() / "trace").string();
  const ToolRun run =
      run_tool(dir.path(), {.wrapper = under_strace({"-e", "trace=openat,?open,write"}, log)});
  EXPECT_EQ(run.out, kPass);

  std::vector<std::string> writes_before_open;
  bool opened = false;
  for (const std::string& line : lines_of(slurp(log))) {
    opened = line.find("\"output_a\"") != std::string::npos;
    if (opened) break;
    if (line.starts_with("write(1,")) writes_before_open.push_back(line);
  }
  ASSERT_TRUE(opened) << slurp(log);
  ASSERT_EQ(writes_before_open.size(), 1u) << slurp(log);
  const std::string size = std::to_string(kBanner.size());
  EXPECT_TRUE(writes_before_open[0].ends_with(", " + size + ") = " + size))
      << writes_before_open[0];
}

// A run whose output is gone when the banner is written reads no file: nobody would receive
// the verdict. A passing set, so that a run that went on would open and read all 27.
TEST(banner, into_a_closed_pipe_no_output_file_is_opened_or_read) {
  if (!why_no_strace().empty()) GTEST_SKIP() << why_no_strace();
  TempDir dir, logs;
  lay_out(dir.path(), {{"output_a", "apple"}});
  const std::string log = (logs.path() / "trace").string();
  int ends[2];
  ASSERT_TRUE(open_pipe(ends));
  close_fd(ends[0]);
  // -y names each descriptor's file, so that a read shows which file it reads:
  // "read(3</tmp/vq_run_x/output_a>, ...", "write(1<pipe:[25940]>, ...".
  const ToolRun run = run_tool(
      dir.path(), {.wrapper = under_strace({"-y", "-e", "trace=openat,?open,read,write"}, log),
                   .stdout_to = ends[1]});
  close_fd(ends[1]);

  ASSERT_TRUE(run.exited) << "killed by signal " << run.signal;
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  std::string on_output_files;
  int failed_writes = 0;
  for (const std::string& line : lines_of(slurp(log))) {
    if (line.find("output_") != std::string::npos) on_output_files += line + "\n";
    failed_writes += line.starts_with("write(1<") && line.find("= -1 EPIPE") != std::string::npos;
  }
  EXPECT_EQ(on_output_files, "");
  EXPECT_EQ(failed_writes, 1) << slurp(log);
}

// A read that fails inside the misplaced word leaves the finding standing, with the word as far
// as it was read: the failure block, whole, around the start of the word. A word of 4 MiB, so
// that it outlasts the first read whatever its size.
TEST(read_error, inside_the_misplaced_word_keeps_the_finding_with_what_was_read) {
  if (!why_no_strace().empty()) GTEST_SKIP() << why_no_strace();
  TempDir dir;
  const std::string word = "b" + std::string(4 * 1024 * 1024, 'x');
  lay_out(dir.path(), {{"output_a", "a " + word + " c"}});
  const ToolRun run =
      run_tool(dir.path(),
               {.wrapper = under_strace({"-P", "output_a", "-e", "inject=read:error=EIO:when=2"})});

  ASSERT_TRUE(run.exited) << "killed or hung";
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const std::string head = kBanner + "Test Failed\nIn file: output_a string: ";
  const std::string tail = " doesn't begin with a(n) a.\n";
  ASSERT_TRUE(run.out.starts_with(head) && run.out.ends_with(tail))
      << run.out.substr(0, head.size() + 20);
  const std::string shown = run.out.substr(head.size(), run.out.size() - head.size() - tail.size());
  EXPECT_GT(shown.size(), 0u);
  EXPECT_LT(shown.size(), word.size());
  EXPECT_TRUE(word.starts_with(shown)) << "not the start of the word";
}

// Where standard output goes for the reader that leaves: the reading end, or the terminal's
// controlling side, which the test holds, and the end the tool writes to.
struct Connection {
  int reader = -1;
  int tool_side = -1;
};

struct LeavingReaderCase {
  const char* name;
  bool (*open)(Connection&);
};

void PrintTo(const LeavingReaderCase& c, std::ostream* out) { *out << c.name; }

class LeavingReader : public ::testing::TestWithParam<LeavingReaderCase> {};

// The reader takes the banner's first byte and leaves, as `validatequodlet | head -c 1` does,
// while the tool waits in its open of output_a (a delay strace adds): a passing set, so nothing
// would ever be written again that could fail. The tool must notice between reads and stop,
// not read the rest of the set for nobody: 16 MiB, 32 reads or more in any read plan.
TEST_P(LeavingReader, a_passing_run_stops_reading_soon_after) {
  if (!why_no_strace().empty()) GTEST_SKIP() << why_no_strace();
  TempDir dir, logs;
  lay_out(dir.path(), {{"output_a", clean_words(16 * 1024 * 1024)}});
  const std::string log = (logs.path() / "trace").string();
  Connection connection;
  ASSERT_TRUE(GetParam().open(connection));
  Spawned tool(dir.path(), {.wrapper = under_strace({"-P", "output_a", "-e", "trace=openat,read",
                                                     "-e", "inject=openat:delay_exit=500000"},
                                                    log),
                            .stdout_to = connection.tool_side});
  close_fd(connection.tool_side);
  std::string first;
  ASSERT_EQ(read_within(connection.reader, first, 1, 60 * 1000), 1);
  EXPECT_EQ(first[0], kBanner[0]);
  close_fd(connection.reader);
  const ToolRun run = tool.wait();

  ASSERT_TRUE(run.exited) << "killed by signal " << run.signal;
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  int reads = 0;
  for (const std::string& line : lines_of(slurp(log))) reads += line.starts_with("read(");
  EXPECT_GE(reads, 1) << slurp(log);
  EXPECT_LE(reads, 4) << "read on after the reader had left";
}

// (On Windows, where strace is missing, the cases skip; there are neither socket pairs nor
// pseudo-terminals to give the tool.)
const LeavingReaderCase kLeavingReaders[] = {
    {"pipe",
     [](Connection& c) {
       int ends[2];
       if (!open_pipe(ends)) return false;
       c = {ends[0], ends[1]};
       return true;
     }},
#ifndef _WIN32
    {"socket",
     [](Connection& c) {
       int ends[2];
       if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0 ||
           ::fcntl(ends[0], F_SETFD, FD_CLOEXEC) != 0 ||
           ::fcntl(ends[1], F_SETFD, FD_CLOEXEC) != 0) {
         return false;
       }
       c = {ends[0], ends[1]};
       return true;
     }},
    // Its controlling side closed, the terminal hangs up.
    {"terminal",
     [](Connection& c) {
       Terminal terminal;
       if (!open_terminal(terminal)) return false;
       c = {terminal.controller, terminal.tool_side};
       return true;
     }},
#endif
};

#pragma push_macro("stdout")
#undef stdout
INSTANTIATE_TEST_SUITE_P(stdout, LeavingReader, ::testing::ValuesIn(kLeavingReaders),
                         [](const auto& info) { return std::string(info.param.name); });
#pragma pop_macro("stdout")

// Standard output is a terminal that has hung up (its other side closed): the first write
// fails, and the run ends there quietly with status 0, as for any output that went away.
TEST(terminal, a_write_after_the_hang_up_ends_the_run_quietly_with_status_0) {
#ifdef _WIN32
  GTEST_SKIP() << kNoTerminals;
#else
  TempDir dir;
  lay_out(dir.path(), kLongReport);
  Terminal terminal;
  ASSERT_TRUE(open_terminal(terminal));
  ::close(terminal.controller);  // the hang-up
  const ToolRun run = run_tool(dir.path(), {.stdout_to = terminal.tool_side});
  ::close(terminal.tool_side);

  ASSERT_TRUE(run.exited) << "killed by signal " << run.signal;
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
#endif
}

// A hang-up or interrupt signal keeps its default: it ends the run as it ends any command,
// here while the tool waits to write into a pipe that nobody reads.
#ifdef _WIN32
#define SIGHUP 1  // POSIX's number; Windows has no such signal, and the test skips
#endif

struct SignalCase {
  int number;
  const char* name;  // named here: a C library call for it is glibc's alone
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << "SIG" << c.name; }

class Signal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(Signal, ends_the_run_as_it_ends_any_command) {
#ifdef _WIN32
  GTEST_SKIP() << "a Windows program gets no hang-up or interrupt signal from its parent (Ctrl+C "
                  "reaches a console's programs as a console event)";
#else
  TempDir dir;
  lay_out(dir.path(), kLongReport);
  int ends[2];
  ASSERT_TRUE(open_pipe(ends));
  Spawned tool(dir.path(), {.stdout_to = ends[1]});
  ::close(ends[1]);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  tool.send(GetParam().number);
  const ToolRun run = tool.wait();
  ::close(ends[0]);

  EXPECT_FALSE(run.exited) << "exited with status " << run.status;
  EXPECT_EQ(run.signal, GetParam().number);
#endif
}

INSTANTIATE_TEST_SUITE_P(hang_up_and_interrupt, Signal,
                         ::testing::Values(SignalCase{SIGHUP, "HUP"}, SignalCase{SIGINT, "INT"}),
                         [](const auto& info) { return std::string(info.param.name); });

#if defined(__linux__)
// True if the tool's program headers name no interpreter, the dynamic loader.
bool tool_is_static() {
  std::ifstream binary(kBinary, std::ios::binary);
  ElfW(Ehdr) header{};
  binary.read(reinterpret_cast<char*>(&header), sizeof header);
  for (int i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment{};
    binary.seekg(header.e_phoff + i * header.e_phentsize);
    binary.read(reinterpret_cast<char*>(&segment), sizeof segment);
    if (segment.p_type == PT_INTERP) return false;
  }
  return !binary.fail();
}
#endif

// Under a limit on address space the run either never starts or, once started, asks for
// nothing more and prints the whole report. As the limit rises from far too small, first the
// program's own image does not fit (the kernel, past the point where the exec could fail,
// kills it with SIGSEGV), then the loader cannot map libc (it exits with its own message), then
// the tool runs. So the search crosses the point where the loader is just satisfied, where any
// memory the tool asked for itself would be refused; once the loader has run, nothing may kill
// the run. A static binary has no loader, and its C library's own start-up allocates (static
// glibc: its thread storage, then its library search paths) and exits or dies when it cannot,
// so for it only a run that has printed something must print it all.
TEST(address_space_limit, once_started_the_run_needs_no_more_memory) {
#ifndef __linux__
  GTEST_SKIP() << "the stages of a start under an address-space limit are Linux's";
#else
  if (kSanitized) GTEST_SKIP() << "resource limits do not apply to sanitizer builds";
  if (kUnderEmulator) GTEST_SKIP() << "the limit would apply to the emulator";
  TempDir dir;
  lay_out(dir.path(), kLongReport);
  const bool static_tool = tool_is_static();
  bool loader_ran = false;
  for (int limit_kib = 1024; limit_kib <= 64 * 1024; limit_kib += 32) {
    const ToolRun run =
        run_tool(dir.path(), {.wrapper = in_shell_with("ulimit -v " + std::to_string(limit_kib))});
    if (!run.exited) {
      ASSERT_TRUE(run.signal == SIGSEGV && (!loader_ran || static_tool) && run.out.empty())
          << "killed by signal " << run.signal << " under " << limit_kib << " KiB";
      continue;  // the program's image did not fit
    }
    loader_ran = true;
    if (run.status != 0) {
      ASSERT_EQ(run.out, "") << "started, then failed under " << limit_kib << " KiB";
      continue;
    }
    EXPECT_EQ(run.err, "") << limit_kib << " KiB";
    EXPECT_TRUE(run.out == kLongReportText) << "report differs under " << limit_kib << " KiB";
    return;
  }
  FAIL() << "the tool never ran, even with 64 MiB of address space";
#endif
}

}  // namespace
}  // namespace validatequodlet
