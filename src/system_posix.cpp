// SPDX-License-Identifier: MIT
// The system layer on Linux and other POSIX systems: open/read/close, write and poll on a
// descriptor that may be non-blocking, isatty, and SIGPIPE and SIGXFSZ ignored.
#include <fcntl.h>  // open
#include <poll.h>
#include <sys/stat.h>  // fstat
#include <unistd.h>    // read, write, close, isatty

#include <cerrno>
#include <csignal>

#include "retry.h"
#include "system.h"

namespace validatequodlet::os {

void set_up_process() {
  // Every other signal keeps the action the program was started with: hang-up and interrupt
  // end the run as they end any command.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

InputFile::InputFile(const char* name)
    : handle_(retry_if_interrupted([&] { return ::open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY); })) {
}

// A failure to close changes nothing for a file that was only read.
InputFile::~InputFile() {
  if (is_open()) ::close(static_cast<int>(handle_));
}

bool InputFile::is_open() const { return handle_ >= 0; }

std::ptrdiff_t InputFile::read(std::span<unsigned char> into) const {
  return ::read(static_cast<int>(handle_), into.data(), into.size());
}

// Standard output may come non-blocking from whoever started the program (the flag belongs to
// the open file, shared with the parent), so EAGAIN means "full for now": the caller waits for
// room rather than drop the rest, and the descriptor's flags stay as they are.
// Asked once: the kind of file does not change while the run writes to it.
OutputTarget output_target(int fd) {
  struct stat about {};
  const bool known = ::fstat(fd, &about) == 0;
  const bool pipe = known && S_ISFIFO(about.st_mode);
  return {.handle = fd,
          .pipe = pipe,
          .can_go_away = pipe || (known && S_ISSOCK(about.st_mode)) ||
                         (known && S_ISCHR(about.st_mode) && ::isatty(fd))};
}

// With no events asked for, poll() still reports what matters here: POLLERR for a pipe whose
// reader has closed its end, POLLHUP for a socket whose peer has gone or a terminal that has hung
// up, POLLNVAL for a descriptor no longer open.
bool reader_gone(const OutputTarget& target) {
  pollfd output{static_cast<int>(target.handle), 0, 0};
  const int ready = retry_if_interrupted([&] { return ::poll(&output, 1, 0); });
  return ready > 0 && (output.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

Written write_some(const OutputTarget& target, std::span<const char> bytes) {
  const int fd = static_cast<int>(target.handle);
  const ssize_t written =
      retry_if_interrupted([&] { return ::write(fd, bytes.data(), bytes.size()); });
  if (written >= 0) return {.bytes = static_cast<std::size_t>(written)};
  if (errno == EAGAIN || errno == EWOULDBLOCK) return {.full_for_now = true};
  return {.gone = true};
}

bool wait_for_room(const OutputTarget& target) {
  pollfd output{static_cast<int>(target.handle), POLLOUT, 0};
  int ready = 0;
  // Without a timeout poll() should not answer that nothing is ready; if it ever does, nothing
  // has gone wrong with the output either, so wait again.
  while (ready == 0) ready = retry_if_interrupted([&] { return ::poll(&output, 1, -1); });
  return ready > 0 && (output.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}

}  // namespace validatequodlet::os
