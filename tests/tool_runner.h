// SPDX-License-Identifier: MIT
// Runs the real validatequodlet binary in a directory and collects all it did: standard output,
// standard error, exit status and peak memory. A run that hangs (it opened a FIFO it should
// never have touched) is killed after a deadline and reported as such.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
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

// Standard output read back into ToolRun::out.
struct Captured {};

struct RunOptions {
  std::vector<std::string> args = {};  // after the tool's path
  std::vector<std::string> wrapper =
      {};  // a command the tool runs under: strace, a shell with a limit
  // Captured, or a file such as /dev/full, or an open descriptor (a pipe's end, close-on-exec).
  std::variant<Captured, std::string, int> stdout_to = Captured{};
  std::chrono::seconds deadline = std::chrono::seconds(20);
};

inline const std::string kBinary = VALIDATEQUODLET_BINARY;

// In a cross build the tool runs under an emulator (qemu-user), given as words at spaces.
inline const std::string kEmulator = VALIDATEQUODLET_EMULATOR;
inline const bool kUnderEmulator = !kEmulator.empty();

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
    child_ = spawn(command, dir.string(), out, {(capture_ / "err").string()});
    if (child_ < 0) not_started_ = "could not start " + command.front();
  }

  ~Spawned() {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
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
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    child_ = -1;
    run.exited = WIFEXITED(status);
    run.status = run.exited ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.peak_rss_kib = usage.ru_maxrss;
    if (captured_) run.out = slurp(capture_ / "out");
    run.err = slurp(capture_ / "err");
    return run;
  }

 private:
  static inline int count_ = 0;
  std::filesystem::path capture_;
  bool captured_;
  std::chrono::seconds deadline_;
  pid_t child_ = -1;
  std::string not_started_;
};

// The tool run to its end in `dir`.
inline ToolRun run_tool(const std::filesystem::path& dir, RunOptions options = {}) {
  return Spawned(dir, std::move(options)).wait();
}

}  // namespace validatequodlet::testing
