// SPDX-License-Identifier: MIT
// What the operating system gives the program, in one place: a file to read, standard output
// to write, whether that is a person's terminal. system_posix.cpp and system_windows.cpp hold
// the two implementations; nothing else in the program knows which system it runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace validatequodlet::os {

// Standard output's descriptor, as the C library numbers it on every system.
inline constexpr int standard_output = 1;

// Once, before anything else: a reader that goes away (a pipe into head) or a file-size limit
// on standard output must not end the run; the write fails instead, and the run ends quietly.
void set_up_process();

// True when `fd` is a person's screen: a terminal, or on Windows a console.
bool is_terminal(int fd);

// A file of the current directory, opened to be read as bytes (no translation of line ends,
// no end-of-file byte, any size), and closed when this goes.
class InputFile {
 public:
  explicit InputFile(const char* name);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool is_open() const;
  // Like read(2): the number of bytes put at the front of `into`, 0 at the end of the file, -1
  // with errno set on an error (EINTR when a signal came first: the caller reads again).
  std::ptrdiff_t read(std::span<unsigned char> into) const;

 private:
  std::intptr_t handle_;  // the system's own: a descriptor, or a Windows HANDLE
};

// An output (standard output in the program) as its writes need to know it: asked about once,
// when the output is chosen, not at every write.
struct OutputTarget {
  std::intptr_t handle = -1;  // the system's own: a descriptor, or a Windows HANDLE
  bool console = false;       // Windows: a console, which takes the text as UTF-16
  bool pipe = false;          // a pipe, which takes writes best in pieces of the size it holds
  bool can_go_away = false;   // its reader can leave while nothing is written (reader_gone asks)
};
OutputTarget output_target(int fd);

// Asks, without writing, whether the reader of an output that can go away has left for good.
bool reader_gone(const OutputTarget& target);

// What one write to an output did.
struct Written {
  std::size_t bytes = 0;      // taken from the front
  bool full_for_now = false;  // nothing taken: wait_for_room, then write again
  bool gone = false;          // nothing taken, and the output will take nothing more, ever
};

// Writes from the front of `bytes` (not empty).
Written write_some(const OutputTarget& target, std::span<const char> bytes);

// After a write that was full for now: waits until the output takes bytes again. False when it
// never will (the reader has gone, the terminal hung up) or the wait itself fails.
bool wait_for_room(const OutputTarget& target);

}  // namespace validatequodlet::os
