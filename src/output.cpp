// SPDX-License-Identifier: MIT
// The output's buffer and the rules for its descriptor: EINTR, EAGAIN, and a write that fails
// for good.
#include "output.h"

#include <poll.h>
#include <unistd.h>  // write

#include <cerrno>
#include <cstring>  // std::memcpy

#include "retry.h"

namespace validatequodlet {
namespace {

// For a descriptor that said EAGAIN: waits until it takes bytes again. False when it never will
// (the reader is gone, the terminal hung up) or the wait itself fails.
bool wait_until_writable(int fd) {
  pollfd target{fd, POLLOUT, 0};
  int ready = 0;
  // Without a timeout poll() should not answer that nothing is ready; if it ever does, nothing
  // has gone wrong with the output either, so wait again.
  while (ready == 0) ready = retry_if_interrupted([&] { return ::poll(&target, 1, -1); });
  return ready > 0 && (target.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}

}  // namespace

Output Output::only_;
std::array<char, 64 * 1024> Output::buffer_;

Output& Output::to(int fd) {
  only_.flush();
  only_.fd_ = fd;
  only_.gone_ = false;
  return only_;
}

void Output::put(std::string_view bytes) {
  if (bytes.empty()) return;
  if (bytes.size() > buffer_.size() - used_) {
    flush();
    // A piece larger than the buffer (a long word) goes straight out rather than in slices.
    if (bytes.size() >= buffer_.size()) return write_out(bytes.data(), bytes.size());
  }
  std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void Output::flush() {
  write_out(buffer_.data(), used_);
  used_ = 0;
}

// Standard output may come non-blocking from whoever started the program (the flag belongs to
// the open file, shared with the parent), so EAGAIN means "full for now": wait for room rather
// than drop the rest, and leave the descriptor's flags as they are. Once a write has failed
// for good, nothing more is written.
void Output::write_out(const char* data, std::size_t size) {
  while (size > 0 && !gone_) {
    const ssize_t written = retry_if_interrupted([&] { return ::write(fd_, data, size); });
    if (written >= 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
    } else if (!((errno == EAGAIN || errno == EWOULDBLOCK) && wait_until_writable(fd_))) {
      gone_ = true;
    }
  }
}

}  // namespace validatequodlet
