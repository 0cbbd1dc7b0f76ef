// SPDX-License-Identifier: MIT
// Runs the real validatequodlet binary in a directory and collects all it did: standard output
// (from a file, a pipe or a terminal), standard error, exit status and peak memory. A run that
// hangs (it opened a FIFO it should never have touched) is killed after a deadline that only a
// hung run reaches, and reported as such.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>  // posix_openpt
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "child_process.h"

namespace validatequodlet::testing {

struct ToolRun {
  std::string out;
  std::string err;
  bool exited = false;  // false if killed by a signal or at the deadline
  int status = -1;
  int signal = 0;  // the signal that ended it, if one did (SIGKILL after the timeout)
  long peak_rss_kib = 0;
};

// Where standard output goes, read back into ToolRun::out: a file, read after the run; a pipe
// or a terminal, read while the tool runs.
struct Captured {};
struct Piped {};
struct OnTerminal {};

// When a run counts as hung. Far beyond any run that works, however slow the machine: under
// qemu on a busy 2 GHz core, 8 MiB through a terminal takes 21 s, and nothing here is a timing.
inline constexpr std::chrono::seconds kHungAfter{600};

struct RunOptions {
  std::vector<std::string> args = {};  // after the tool's path
  std::vector<std::string> wrapper =
      {};  // a command the tool runs under: strace, a shell with a limit
  // One of the above, or a file such as /dev/full, or an open descriptor (a pipe's end,
  // close-on-exec).
  std::variant<Captured, Piped, OnTerminal, std::string, int> stdout_to = Captured{};
  std::chrono::seconds deadline = kHungAfter;
};

inline const std::string kBinary = VALIDATEQUODLET_BINARY;

// In a cross build the tool runs under an emulator (qemu-user), given as words at spaces.
inline const std::string kEmulator = VALIDATEQUODLET_EMULATOR;
inline const bool kUnderEmulator = !kEmulator.empty();

// A pipe whose ends are both close-on-exec, so that a child holds only the end it is given.
inline bool open_pipe(int ends[2]) {
  if (::pipe(ends) != 0) return false;
  return ::fcntl(ends[0], F_SETFD, FD_CLOEXEC) == 0 && ::fcntl(ends[1], F_SETFD, FD_CLOEXEC) == 0;
}

// A new pseudo-terminal: the controlling side, and the terminal itself for the tool's standard
// output, both close-on-exec. Output processing is off, so that the bytes the tool writes arrive
// as written (no line feed turned into CR LF).
struct Terminal {
  int controller = -1;
  int tool_side = -1;
};

inline bool open_terminal(Terminal& terminal) {
  terminal.controller = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal.controller < 0 || ::fcntl(terminal.controller, F_SETFD, FD_CLOEXEC) != 0 ||
      ::grantpt(terminal.controller) != 0 || ::unlockpt(terminal.controller) != 0) {
    return false;
  }
  terminal.tool_side = ::open(::ptsname(terminal.controller), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios settings{};
  if (terminal.tool_side < 0 || ::tcgetattr(terminal.tool_side, &settings) != 0) return false;
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  return ::tcsetattr(terminal.tool_side, TCSANOW, &settings) == 0;
}

inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The tool started in `dir` as `options` say; it runs while the caller does what it likes
// (drain a pipe, say), and wait() collects it.
class Spawned {
 public:
  Spawned(const std::filesystem::path& dir, RunOptions options)
      : capture_(std::filesystem::temp_directory_path() /
                 ("vq_capture_" + std::to_string(::getpid()) + "_" + std::to_string(++count_))),
        captured_(std::holds_alternative<Captured>(options.stdout_to)),
        deadline_(options.deadline) {
    std::filesystem::create_directories(capture_);
    std::vector<std::string> command = std::move(options.wrapper);
    std::istringstream emulator(kEmulator);
    for (std::string word; emulator >> word;) command.push_back(word);
    command.push_back(kBinary);
    command.insert(command.end(), options.args.begin(), options.args.end());
    StreamTo out{(capture_ / "out").string()};
    if (const std::string* path = std::get_if<std::string>(&options.stdout_to)) out = {*path};
    if (const int* fd = std::get_if<int>(&options.stdout_to)) out = {{}, *fd};
    // A pipe's or terminal's other end is the tool's alone once it has started.
    int tool_side = -1;
    bool opened = true;
    if (std::holds_alternative<Piped>(options.stdout_to)) {
      int ends[2] = {-1, -1};
      opened = open_pipe(ends);
      reader_ = ends[0];
      tool_side = ends[1];
    } else if (std::holds_alternative<OnTerminal>(options.stdout_to)) {
      Terminal terminal;
      opened = open_terminal(terminal);
      reader_ = terminal.controller;
      tool_side = terminal.tool_side;
    }
    if (tool_side >= 0) out = {{}, tool_side};
    if (opened) child_ = spawn(command, dir.string(), out, {(capture_ / "err").string()});
    if (tool_side >= 0) ::close(tool_side);
    if (!opened) not_started_ = "could not open a pipe or terminal for standard output";
    if (opened && child_ < 0) not_started_ = "could not start " + command.front();
  }

  ~Spawned() {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    if (reader_ >= 0) ::close(reader_);
    std::filesystem::remove_all(capture_);
  }
  Spawned(const Spawned&) = delete;
  Spawned& operator=(const Spawned&) = delete;

  // Sends `signal` to the command (the emulator, in a cross build, which passes it on).
  void send(int signal) const { ::kill(child_, signal); }

  // Waits for the end of the run, killing it at the deadline.
  ToolRun wait() {
    ToolRun run;
    if (child_ < 0) {
      run.err = not_started_;
      return run;
    }
    int status = 0;
    rusage usage{};
    const auto deadline = std::chrono::steady_clock::now() + deadline_;
    while (::wait4(child_, &status, WNOHANG, &usage) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(child_, SIGKILL);
        ::wait4(child_, &status, 0, &usage);
        break;
      }
      // Read as the tool writes, so that it never waits for room; else wait a little.
      if (reader_ < 0 || !read_some(run.out, 2)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    // What is left once the tool has gone: to the end of the pipe, or until the terminal, its
    // last holder gone, reads as hung up (EIO on Linux, the end of the file elsewhere).
    if (reader_ >= 0) {
      while (read_some(run.out, 1000)) {
      }
    }
    child_ = -1;
    run.exited = WIFEXITED(status);
    run.status = run.exited ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
#ifdef __APPLE__
    run.peak_rss_kib = usage.ru_maxrss / 1024;  // in bytes there, in KiB elsewhere
#else
    run.peak_rss_kib = usage.ru_maxrss;
#endif
    if (captured_) run.out = slurp(capture_ / "out");
    run.err = slurp(capture_ / "err");
    return run;
  }

 private:
  // Appends what the pipe or terminal holds, waiting up to `wait_ms` for it. False when it
  // held nothing or has ended.
  bool read_some(std::string& into, int wait_ms) {
    pollfd readable{reader_, POLLIN, 0};
    if (::poll(&readable, 1, wait_ms) <= 0) return false;
    char chunk[64 * 1024];
    const ssize_t got = ::read(reader_, chunk, sizeof chunk);
    if (got <= 0) return false;
    into.append(chunk, static_cast<std::size_t>(got));
    return true;
  }

  static inline int count_ = 0;
  std::filesystem::path capture_;
  bool captured_;
  std::chrono::seconds deadline_;
  pid_t child_ = -1;
  int reader_ = -1;  // the reading end of a pipe, or the terminal's controlling side
  std::string not_started_;
};

// The tool run to its end in `dir`.
inline ToolRun run_tool(const std::filesystem::path& dir, RunOptions options = {}) {
  return Spawned(dir, std::move(options)).wait();
}

}  // namespace validatequodlet::testing
