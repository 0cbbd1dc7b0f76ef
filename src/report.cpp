// SPDX-License-Identifier: MIT
#include "report.h"

#include <poll.h>
#include <unistd.h>  // write

#include <array>
#include <cerrno>
#include <cstring>  // std::memcpy

namespace validatequodlet {
namespace {

// Small pieces of the report gather here. Named rather than reached through the object, so that
// a fortified build can check every copy into it against its size.
std::array<char, 64 * 1024> report_buffer;

// For a descriptor that said EAGAIN: waits until it takes bytes again. False when it never will
// (the reader is gone, the terminal hung up) or the wait itself fails.
bool wait_until_writable(int fd) {
  pollfd target{fd, POLLOUT, 0};
  for (;;) {
    const int ready = ::poll(&target, 1, -1);
    if (ready > 0) return (target.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
    if (ready < 0 && errno != EINTR) return false;
  }
}

}  // namespace

void Report::banner() {
  put("\n\n\nTest:  validatequodlet\n\nValidating the testquodlet test. \n");
  put("*********************************************************\n\nResults:\n\n");
}

void Report::open_failure(std::string_view file_name) {
  put("Could not open file: ");
  put(file_name);
  put("\n");
  flush();
}

void Report::read_failure(std::string_view file_name) {
  put("Could not read file: ");
  put(file_name);
  put("\n");
  flush();
}

void Report::pass() {
  put("Passed quodlet test\n");
  flush();
  put("\n*************     END OF RESULTS     *************\n\n");
}

void Report::begin_failure(std::string_view file_name) {
  put("Test Failed\n");
  flush();
  put("In file: ");
  put(file_name);
  put(" string: ");
}

void Report::echo_word(std::span<const unsigned char> bytes) {
  put(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void Report::end_failure(Rule rule, unsigned char first_byte) {
  if (is_letter_rule(rule)) {
    put(" doesn't begin with a(n) ");
    put(std::string_view(reinterpret_cast<const char*>(&rule.letter), 1));
  } else {
    put(" begins with a(n) ");
    put(std::string_view(reinterpret_cast<const char*>(&first_byte), 1));
  }
  put(".\n");
  flush();
}

void Report::flush() {
  write_out(report_buffer.data(), used_);
  used_ = 0;
}

void Report::put(std::string_view bytes) {
  if (bytes.empty()) return;
  if (bytes.size() > report_buffer.size() - used_) {
    flush();
    // A piece larger than the buffer (a long word) goes straight out rather than in slices.
    if (bytes.size() >= report_buffer.size()) return write_out(bytes.data(), bytes.size());
  }
  std::memcpy(report_buffer.data() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

// Standard output may come non-blocking from whoever started the program (the flag belongs to
// the open file, shared with the parent), so EAGAIN means "full for now": wait for room rather
// than drop the rest, and leave the descriptor's flags as they are.
void Report::write_out(const char* data, std::size_t size) {
  while (size > 0 && !output_gone_) {
    const ssize_t written = ::write(fd_, data, size);
    if (written >= 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
    } else if (errno != EINTR &&
               !((errno == EAGAIN || errno == EWOULDBLOCK) && wait_until_writable(fd_))) {
      output_gone_ = true;
    }
  }
}

}  // namespace validatequodlet
