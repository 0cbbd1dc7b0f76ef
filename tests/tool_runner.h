// SPDX-License-Identifier: MIT
// Runs the real validatequodlet binary in a directory and collects all it did: standard output,
// standard error, exit status and peak memory. A run that hangs (it opened a FIFO it should
// never have touched) is killed after a timeout and reported as such.
#pragma once

#include <fcntl.h>
#include <signal.h>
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
  long peak_rss_kib = 0;
};

inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs `command` in `dir`: the tool's path and arguments, or a wrapper (strace, a shell that sets
// a limit) with the tool among its arguments; the first word is looked up in PATH.
// `stdout_path` empty means a file of our own that is read back into ToolRun::out; otherwise
// standard output goes there (a pipe's path, /dev/full) and `out` stays empty. `stdout_fd`, if
// not negative, is used instead (a pipe's end; open it close-on-exec so the child holds no other).
inline ToolRun run_command(std::vector<std::string> command, const std::filesystem::path& dir,
                           std::string stdout_path = {}, int stdout_fd = -1,
                           std::chrono::seconds deadline_after = std::chrono::seconds(20)) {
  const std::filesystem::path capture =
      std::filesystem::temp_directory_path() / ("vq_capture_" + std::to_string(::getpid()));
  std::filesystem::create_directories(capture);
  const auto out_path = capture / "out", err_path = capture / "err";
  // Everything the child needs is made before fork: a test may have a reader thread running,
  // and the child of a threaded process must not allocate.
  const std::string out_file = stdout_path.empty() ? out_path.string() : stdout_path;
  const std::string err_file = err_path.string(), work_dir = dir.string();
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child == 0) {
    const int out =
        stdout_fd >= 0 ? stdout_fd : ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(work_dir.c_str()))
      ::_exit(127);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }

  ToolRun run;
  int status = 0;
  rusage usage{};
  const auto deadline = std::chrono::steady_clock::now() + deadline_after;
  while (::wait4(child, &status, WNOHANG, &usage) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::wait4(child, &status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  run.exited = WIFEXITED(status);
  run.status = run.exited ? WEXITSTATUS(status) : -1;
  run.peak_rss_kib = usage.ru_maxrss;
  if (stdout_path.empty() && stdout_fd < 0) run.out = slurp(out_path);
  run.err = slurp(err_path);
  std::filesystem::remove_all(capture);
  return run;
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
