// SPDX-License-Identifier: MIT
// Standard output as the report needs it: bytes gather in a buffer and leave when it is full or
// flushed, to a descriptor that may be non-blocking (wait for room) or go away for good (a
// closed pipe, a full disk, a file-size limit, a hung-up terminal: stop writing). What kind of
// file the descriptor is, asked once, decides how large a write is and whether asking if anyone
// still reads is worth a system call.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "system.h"

namespace validatequodlet {

class Output {
 public:
  // The program's one output, writing from now on to `fd` (standard output in the program),
  // after what it held for the previous one. One, because its buffer is in static storage, so
  // that no stack limit or refused allocation can touch it.
  static Output& to(int fd);

  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void put(std::string_view bytes);
  void flush();

  // True once a write has failed for good: nobody can receive the rest.
  bool gone() const { return gone_; }

  // Asks, without writing, whether anyone can still receive the rest: true once nobody can. For
  // an output whose reader can leave (a pipe, a socket, a terminal that hangs up) that is one
  // system call; a file or /dev/null cannot go away, and is not asked.
  bool ask_gone();

  // The read size at which bytes read from a file and written straight here (a long word) go
  // fastest, where it differs from the scan's: 0 for no such size.
  std::size_t fastest_read_to_pass_on() const;

 private:
  Output() = default;
  void write_out(const char* data, std::size_t size);

  static Output only_;
  // Named, not reached through an object, so that a fortified build can check every copy into
  // it against its size.
  static std::array<char, 64 * 1024> buffer_;

  os::OutputTarget target_;
  bool gone_ = false;
  std::size_t used_ = 0;
};

}  // namespace validatequodlet
