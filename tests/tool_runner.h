// SPDX-License-Identifier: MIT
// Runs the real validatequodlet binary in a directory and collects all it did: standard output,
// standard error, exit status and peak memory. A run that hangs (it opened a FIFO it should
// never have touched) is killed after a timeout and reported as such.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace validatequodlet::testing {

struct ToolRun {
  std::string out;
  std::string err;
  bool exited = false;  // false if killed by a signal or by the timeout
  int status = -1;
  int signal = 0;  // the signal that ended it, if one did (SIGKILL after the timeout)
  long peak_rss_kib = 0;
};

inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A command started in `dir`: the tool's path and arguments, or a wrapper (strace, a shell that
// sets a limit) with the tool among its arguments; the first word is looked up in PATH.
// `stdout_path` empty means a file of our own that is read back into ToolRun::out; otherwise
// standard output goes there (/dev/full, /dev/null) and `out` stays empty. `stdout_fd`, if not
// negative, is used instead (a pipe's end; open it close-on-exec so the child holds no other).
// It runs while the caller does what it likes (drain a pipe, say); wait() collects it.
class Spawned {
 public:
  Spawned(std::vector<std::string> command, const std::filesystem::path& dir,
          std::string stdout_path = {}, int stdout_fd = -1)
      : capture_(std::filesystem::temp_directory_path() /
                 ("vq_capture_" + std::to_string(::getpid()) + "_" + std::to_string(++count_))),
        read_back_out_(stdout_path.empty() && stdout_fd < 0) {
    std::filesystem::create_directories(capture_);
    const std::string out_file = stdout_path.empty() ? (capture_ / "out").string() : stdout_path;
    const std::string err_file = (capture_ / "err").string(), work_dir = dir.string();
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);

    // posix_spawn rather than fork: no code runs in a copy of this process, and glibc's fork()
    // hangs in the child under qemu-i386 7.2.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdout_fd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
    }
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addchdir_np(&actions, work_dir.c_str());
    // Hang-up and interrupt at their defaults, as for a command a shell starts in the foreground,
    // even where this process was started with them ignored (in the background, say).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t default_signals;
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGHUP);
    sigaddset(&default_signals, SIGINT);
    posix_spawnattr_setsigdefault(&attributes, &default_signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    if (::posix_spawnp(&child_, argv[0], &actions, &attributes, argv.data(), environ) != 0) {
      child_ = -1;
      not_started_ = std::string("could not start ") + argv[0];
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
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

  // Waits for the end of the run, killing it once `deadline_after` has passed.
  ToolRun wait(std::chrono::seconds deadline_after = std::chrono::seconds(20)) {
    ToolRun run;
    if (child_ < 0) {
      run.err = not_started_;
      return run;
    }
    int status = 0;
    rusage usage{};
    const auto deadline = std::chrono::steady_clock::now() + deadline_after;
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
    if (read_back_out_) run.out = slurp(capture_ / "out");
    run.err = slurp(capture_ / "err");
    return run;
  }

 private:
  static inline int count_ = 0;
  std::filesystem::path capture_;
  bool read_back_out_;
  pid_t child_ = -1;
  std::string not_started_;
};

inline ToolRun run_command(std::vector<std::string> command, const std::filesystem::path& dir,
                           std::string stdout_path = {}, int stdout_fd = -1,
                           std::chrono::seconds deadline_after = std::chrono::seconds(20)) {
  return Spawned(std::move(command), dir, std::move(stdout_path), stdout_fd).wait(deadline_after);
}

// In a cross build the tool runs under an emulator (qemu-user), given as words at spaces.
inline const std::string kEmulator = VALIDATEQUODLET_EMULATOR;
inline const bool kUnderEmulator = !kEmulator.empty();

// The words that run the tool at `binary` with `args`: the emulator's first, if there is one.
inline std::vector<std::string> tool_command(const std::string& binary,
                                             std::vector<std::string> args = {}) {
  std::vector<std::string> command;
  std::istringstream emulator(kEmulator);
  for (std::string word; emulator >> word;) command.push_back(word);
  command.push_back(binary);
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

// The tool at `binary` with `args`; the rest as for run_command.
inline ToolRun run_tool(const std::string& binary, const std::filesystem::path& dir,
                        std::vector<std::string> args = {}, std::string stdout_path = {},
                        int stdout_fd = -1,
                        std::chrono::seconds deadline_after = std::chrono::seconds(20)) {
  return run_command(tool_command(binary, std::move(args)), dir, std::move(stdout_path), stdout_fd,
                     deadline_after);
}

}  // namespace validatequodlet::testing
