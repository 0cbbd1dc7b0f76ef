// SPDX-License-Identifier: MIT
// Runs a command with its standard output on a new pseudo-terminal, or a pipe, and reads the
// other side into nothing as fast as it comes, so that a timing of it is the command's own
// output and not a terminal emulator's drawing. For bench/terminal_echo.sh.
//   drain_output [--cpu FILE] pty|pipe COMMAND [ARG...]
// Exits 0 once the command has ended and its output has been read; with --cpu, appends the
// command's user and system CPU seconds to FILE, a line a run.
#include <fcntl.h>
#include <stdlib.h>  // posix_openpt
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

// The reading side and the command's side, both close-on-exec; false on failure.
bool open_terminal(int& controller, int& terminal) {
  controller = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (controller < 0 || ::grantpt(controller) != 0 || ::unlockpt(controller) != 0) return false;
  terminal = ::open(::ptsname(controller), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios settings{};
  if (terminal < 0 || ::tcgetattr(terminal, &settings) != 0) return false;
  // Raw output, as the tests have it: no line feed turned into CR LF.
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  return ::tcsetattr(terminal, TCSANOW, &settings) == 0;
}

bool open_pipe(int& reader, int& writer) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  reader = ends[0];
  writer = ends[1];
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* cpu_log = nullptr;
  if (argc > 2 && std::string(argv[1]) == "--cpu") {
    cpu_log = argv[2];
    argv += 2;
    argc -= 2;
  }
  const std::string way = argc > 2 ? argv[1] : "";
  if (way != "pty" && way != "pipe") {
    std::fprintf(stderr, "usage: drain_output [--cpu FILE] pty|pipe COMMAND [ARG...]\n");
    return 2;
  }
  int reader = -1, writer = -1;
  if (!(way == "pty" ? open_terminal(reader, writer) : open_pipe(reader, writer))) {
    std::perror(way.c_str());
    return 1;
  }
  const pid_t child = validatequodlet::testing::spawn(
      std::vector<std::string>(argv + 2, argv + argc), {}, {{}, writer}, {});
  ::close(writer);
  if (child < 0) {
    std::fprintf(stderr, "cannot run %s\n", argv[2]);
    return 1;
  }
  // Until the command, the last holder of the other side, has gone: then a terminal's reads
  // fail with EIO (Linux) or find the end, and a pipe's find the end.
  static char sink[1 << 20];
  while (::read(reader, sink, sizeof sink) > 0) {
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  if (cpu_log != nullptr) {
    if (std::FILE* log = std::fopen(cpu_log, "a")) {
      auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
      };
      std::fprintf(log, "%.3f %.3f\n", seconds(usage.ru_utime), seconds(usage.ru_stime));
      std::fclose(log);
    }
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
