// SPDX-License-Identifier: MIT
// Runs the real validatequodlet binary in a directory and collects all it did: standard output
// (from a file, a pipe or a terminal), standard error, exit status and peak memory. A run that
// hangs (it opened a FIFO it should never have touched) is killed after a deadline that only a
// hung run reaches, and reported as such. On Windows the same, through Windows' own processes
// and anonymous pipes; it has no pseudo-terminals, signals or wrapper commands.
#pragma once

#ifdef _WIN32
#include <fcntl.h>    // _O_BINARY, _O_NOINHERIT
#include <io.h>       // _pipe, _close, _get_osfhandle
#include <process.h>  // _getpid
#include <psapi.h>    // PROCESS_MEMORY_COUNTERS
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>  // posix_openpt
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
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

// In a cross build the tool runs under an emulator (qemu-user), given as words at spaces. Not on
// Windows, where the tests are Windows programs too (under Wine, when cross-built) and start
// the .exe themselves.
inline const std::string kEmulator = VALIDATEQUODLET_EMULATOR;
inline const bool kUnderEmulator = !kEmulator.empty();

#ifdef _WIN32
inline constexpr bool kHaveTerminals = false;
inline constexpr const char* kNoTerminals =
    "Windows has no pseudo-terminal: a console is not a byte stream that a test can read back";

// A pipe whose ends are both kept from children, so that a child holds only the end it is
// given. In binary mode, as the tool's bytes are read back as they are.
inline bool open_pipe(int ends[2]) {
  return ::_pipe(ends, 64 * 1024, _O_BINARY | _O_NOINHERIT) == 0;
}

inline void close_fd(int fd) { ::_close(fd); }

inline HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// The writing end as a non-blocking descriptor would be: a pipe in the no-wait mode, where a
// write into a full pipe takes nothing and returns at once.
inline bool make_non_blocking(int fd) {
  DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
  return ::SetNamedPipeHandleState(handle_of(fd), &mode, nullptr, nullptr) != 0;
}

// Waits up to `wait_ms` for the pipe `fd` to hold bytes, then appends at most `most` of them
// to `into`: how many, 0 at its end (every writer gone), -1 if none came in time.
inline std::ptrdiff_t read_within(int fd, std::string& into, std::size_t most, int wait_ms) {
  const HANDLE pipe = handle_of(fd);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    DWORD held = 0;
    if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &held, nullptr)) return 0;
    if (held > 0) {
      char chunk[64 * 1024];
      DWORD got = 0;
      const DWORD want = static_cast<DWORD>(std::min({std::size_t{held}, most, sizeof chunk}));
      if (!::ReadFile(pipe, chunk, want, &got, nullptr) || got == 0) return 0;
      into.append(chunk, got);
      return got;
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    ::Sleep(1);
  }
}
#else
inline constexpr bool kHaveTerminals = true;
inline constexpr const char* kNoTerminals = "";

// A pipe whose ends are both close-on-exec, so that a child holds only the end it is given.
inline bool open_pipe(int ends[2]) {
  if (::pipe(ends) != 0) return false;
  return ::fcntl(ends[0], F_SETFD, FD_CLOEXEC) == 0 && ::fcntl(ends[1], F_SETFD, FD_CLOEXEC) == 0;
}

inline void close_fd(int fd) { ::close(fd); }

inline bool make_non_blocking(int fd) { return ::fcntl(fd, F_SETFL, O_NONBLOCK) == 0; }

// Waits up to `wait_ms` for the pipe or terminal `fd` to hold bytes, then appends at most `most`
// of them to `into`: how many, 0 at its end (or a terminal hung up), -1 if none came in time.
inline std::ptrdiff_t read_within(int fd, std::string& into, std::size_t most, int wait_ms) {
  pollfd readable{fd, POLLIN, 0};
  if (::poll(&readable, 1, wait_ms) <= 0) return -1;
  char chunk[64 * 1024];
  const ssize_t got = ::read(fd, chunk, std::min(most, sizeof chunk));
  if (got <= 0) return 0;
  into.append(chunk, static_cast<std::size_t>(got));
  return got;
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

#endif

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
                 ("vq_capture_" + std::to_string(process_id()) + "_" + std::to_string(++count_))),
        captured_(std::holds_alternative<Captured>(options.stdout_to)),
        deadline_(options.deadline) {
    std::filesystem::create_directories(capture_);
    std::vector<std::string> command = std::move(options.wrapper);
    std::istringstream emulator(kEmulator);
    for (std::string word; emulator >> word;) command.push_back(word);
    command.push_back(kBinary);
    command.insert(command.end(), options.args.begin(), options.args.end());
    // A pipe's or terminal's other end is the tool's alone once it has started.
    int tool_side = -1;
    bool opened = true;
    if (std::holds_alternative<Piped>(options.stdout_to)) {
      int ends[2] = {-1, -1};
      opened = open_pipe(ends);
      reader_ = ends[0];
      tool_side = ends[1];
    } else if (std::holds_alternative<OnTerminal>(options.stdout_to)) {
#ifdef _WIN32
      opened = false;
#else
      Terminal terminal;
      opened = open_terminal(terminal);
      reader_ = terminal.controller;
      tool_side = terminal.tool_side;
#endif
    }
    if (const int* fd = std::get_if<int>(&options.stdout_to)) tool_side = *fd;
    std::string out_path = (capture_ / "out").string();
    if (const std::string* path = std::get_if<std::string>(&options.stdout_to)) out_path = *path;
    if (opened) start(command, dir, tool_side, out_path);
    if (tool_side >= 0 && !std::holds_alternative<int>(options.stdout_to)) close_fd(tool_side);
    if (!opened) not_started_ = "could not open a pipe or terminal for standard output";
    if (opened && !started()) not_started_ = "could not start " + command.front();
  }

  ~Spawned() {
    if (started()) {
#ifdef _WIN32
      ::TerminateProcess(child_, 1);
      ::WaitForSingleObject(child_, INFINITE);
      ::CloseHandle(child_);
#else
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
#endif
    }
    if (reader_ >= 0) close_fd(reader_);
    std::filesystem::remove_all(capture_);
  }
  Spawned(const Spawned&) = delete;
  Spawned& operator=(const Spawned&) = delete;

#ifndef _WIN32
  // Sends `signal` to the command (the emulator, in a cross build, which passes it on).
  void send(int signal) const { ::kill(child_, signal); }
#endif

  // Reads the pipe or terminal while the tool runs, until what it has written holds `text`, or
  // until `within` has passed; true if it came. wait() gives the whole output, this included.
  bool read_until(std::string_view text, std::chrono::seconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (early_out_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (reader_ < 0) return false;
      read_within(reader_, early_out_, SIZE_MAX, 10);
    }
    return true;
  }

  // Waits for the end of the run, killing it at the deadline.
  ToolRun wait() {
    ToolRun run;
    run.out = std::move(early_out_);
    if (!started()) {
      run.err = not_started_;
      return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + deadline_;
    while (!ended(run)) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill_and_collect(run);
        break;
      }
      // Read as the tool writes, so that it never waits for room; else wait a little.
      if (reader_ < 0 || read_within(reader_, run.out, SIZE_MAX, 2) <= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    // What is left once the tool has gone: to the end of the pipe, or until the terminal, its
    // last holder gone, reads as hung up (EIO on Linux, the end of the file elsewhere).
    if (reader_ >= 0) {
      while (read_within(reader_, run.out, SIZE_MAX, 1000) > 0) {
      }
    }
    if (captured_) run.out = slurp(capture_ / "out");
    run.err = slurp(capture_ / "err");
    return run;
  }

 private:
#ifdef _WIN32
  static int process_id() { return ::_getpid(); }
  bool started() const { return child_ != nullptr; }

  // Standard output into the pipe or terminal `fd`, or else into the file at `out_path`
  // (/dev/null as Windows names it); standard error into a file.
  void start(const std::vector<std::string>& command, const std::filesystem::path& dir, int fd,
             const std::string& out_path) {
    const auto create = [](const std::filesystem::path& path) {
      return ::CreateFileW(path.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    const HANDLE out = fd >= 0 ? handle_of(fd) : create(out_path == "/dev/null" ? "NUL" : out_path);
    const HANDLE err = create(capture_ / "err");
    if (out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE) {
      std::vector<std::string> windows_command = command;
      windows_command.front() = std::filesystem::path(command.front()).make_preferred().string();
      child_ = spawn(windows_command, dir.string(), out, err);
    }
    if (fd < 0 && out != INVALID_HANDLE_VALUE) ::CloseHandle(out);
    if (err != INVALID_HANDLE_VALUE) ::CloseHandle(err);
  }

  // True once the tool has exited, its status in `run`. Its peak memory is read while it runs
  // too, in case a process that has gone no longer answers for it.
  bool ended(ToolRun& run) {
    note_peak_memory(run);
    if (::WaitForSingleObject(child_, 0) != WAIT_OBJECT_0) return false;
    note_peak_memory(run);
    DWORD status = 0;
    ::GetExitCodeProcess(child_, &status);
    run.exited = true;
    run.status = static_cast<int>(status);
    release();
    return true;
  }

  void kill_and_collect(ToolRun& run) {
    ::TerminateProcess(child_, 1);
    ::WaitForSingleObject(child_, INFINITE);
    run.exited = false;
    release();
  }

  void note_peak_memory(ToolRun& run) const {
    PROCESS_MEMORY_COUNTERS counters{};
    if (::K32GetProcessMemoryInfo(child_, &counters, sizeof counters)) {
      run.peak_rss_kib =
          std::max(run.peak_rss_kib, static_cast<long>(counters.PeakWorkingSetSize / 1024));
    }
  }

  void release() {
    ::CloseHandle(child_);
    child_ = nullptr;
  }

  HANDLE child_ = nullptr;
#else
  static int process_id() { return ::getpid(); }
  bool started() const { return child_ > 0; }

  void start(const std::vector<std::string>& command, const std::filesystem::path& dir, int fd,
             const std::string& out_path) {
    const StreamTo out = fd >= 0 ? StreamTo{{}, fd} : StreamTo{out_path};
    child_ = spawn(command, dir.string(), out, {(capture_ / "err").string()});
  }

  bool ended(ToolRun& run) {
    const pid_t ended = ::wait4(child_, &status_, WNOHANG, &usage_);
    if (ended == 0) return false;
    collect(run);
    return true;
  }

  void kill_and_collect(ToolRun& run) {
    ::kill(child_, SIGKILL);
    ::wait4(child_, &status_, 0, &usage_);
    collect(run);
  }

  void collect(ToolRun& run) {
    child_ = -1;
    run.exited = WIFEXITED(status_);
    run.status = run.exited ? WEXITSTATUS(status_) : -1;
    run.signal = WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
#ifdef __APPLE__
    run.peak_rss_kib = usage_.ru_maxrss / 1024;  // in bytes there, in KiB elsewhere
#else
    run.peak_rss_kib = usage_.ru_maxrss;
#endif
  }

  pid_t child_ = -1;
  int status_ = 0;
  rusage usage_{};
#endif

  static inline int count_ = 0;
  std::filesystem::path capture_;
  bool captured_;
  std::chrono::seconds deadline_;
  int reader_ = -1;  // the reading end of a pipe, or the terminal's controlling side
  std::string not_started_;
  std::string early_out_;  // what read_until() has read
};

// The tool run to its end in `dir`.
inline ToolRun run_tool(const std::filesystem::path& dir, RunOptions options = {}) {
  return Spawned(dir, std::move(options)).wait();
}

}  // namespace validatequodlet::testing
