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

// `stdout_path` empty means a file of our own that is read back into ToolRun::out; otherwise
// standard output goes there (a pipe's path, /dev/full) and `out` stays empty.
inline ToolRun run_tool(const std::string& binary, const std::filesystem::path& dir,
                        std::vector<std::string> args = {}, std::string stdout_path = {},
                        int stdout_fd = -1) {
  const std::filesystem::path capture =
      std::filesystem::temp_directory_path() / ("vq_capture_" + std::to_string(::getpid()));
  std::filesystem::create_directories(capture);
  const auto out_path = capture / "out", err_path = capture / "err";

  const pid_t child = ::fork();
  if (child == 0) {
    int out = stdout_fd;
    if (out < 0) {
      const std::string path = stdout_path.empty() ? out_path.string() : stdout_path;
      out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(dir.c_str()))
      ::_exit(127);
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }

  ToolRun run;
  int status = 0;
  rusage usage{};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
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

}  // namespace validatequodlet::testing
