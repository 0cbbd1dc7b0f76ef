// SPDX-License-Identifier: MIT
// The output's buffer and the rules for its descriptor: a write that takes part of the bytes, an
// output full for now, one gone for good, a reader that has left, and the size of a write into
// a pipe.
#include "output.h"

#include <cstring>  // std::memcpy

#include "system.h"

namespace validatequodlet {
namespace {

// Into a pipe, writes of at most 64 KiB, what a Linux pipe holds unless resized. Measured on an
// AMD EPYC family 0x1A model 2 (Zen 5, KVM guest), a 512 MiB word into `| cat` through the
// default 64 KiB pipe, tool and reader on two cores, medians of 11-31 interleaved rounds as
// ratios to `cat FILE | cat` in the same rounds, four runs: slices of the pipe's 64 KiB
// 0.69-1.00x, the least in every run; whole 512 KiB writes 0.90-1.12x; slices of 96-256 KiB
// 0.92-1.12x, of 16-48 KiB 0.81-0.88x (in the run where 64 KiB gave 0.69x); the pipe enlarged to
// 128 KiB, 256 KiB or 1 MiB (F_SETPIPE_SZ) and written in slices of its size 0.90-1.14x, the
// 1 MiB one in 64 KiB slices 1.01x (0.97x for the default pipe in the same rounds). So the size
// is fixed rather than asked of the pipe (F_GETPIPE_SZ): that would gain next to nothing, and
// under glibc's 64-bit file offsets fcntl is fcntl64, which a build linked against musl lacks.
constexpr std::size_t kLargestWriteIntoPipe = 64 * 1024;

// What is read of a long word to pass into a pipe, at a time. The same CPU and word, the
// writes in slices of the pipe's 64 KiB, 21 interleaved rounds, against `cat FILE | cat`: 64 KiB
// reads 1.00x, 128 KiB 0.97-0.99x (two runs), 192 KiB 1.27x, 256 KiB 1.37x, the 512 KiB reads of
// this CPU's plan 1.42-1.43x in the same rounds (0.88-1.00x in earlier runs, when `cat | cat`
// itself ran slower); 128 KiB reads with whole writes 1.02x.
constexpr std::size_t kFastestReadIntoPipe = 128 * 1024;

}  // namespace

Output Output::only_;
std::array<char, 64 * 1024> Output::buffer_;

Output& Output::to(int fd) {
  only_.flush();
  only_.target_ = os::output_target(fd);
  only_.gone_ = false;
  return only_;
}

std::size_t Output::fastest_read_to_pass_on() const {
  return target_.pipe ? kFastestReadIntoPipe : 0;
}

// A file or /dev/null cannot go away, and is not asked.
bool Output::ask_gone() {
  if (gone_ || !target_.can_go_away) return gone_;
  if (os::reader_gone(target_)) gone_ = true;
  return gone_;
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

// An output full for now (a non-blocking pipe, say) is waited for rather than the rest dropped.
// Once a write has failed for good, nothing more is written.
void Output::write_out(const char* data, std::size_t size) {
  while (size > 0 && !gone_) {
    const std::size_t asked =
        target_.pipe && size > kLargestWriteIntoPipe ? kLargestWriteIntoPipe : size;
    const os::Written written = os::write_some(target_, {data, asked});
    if (written.gone || (written.full_for_now && !os::wait_for_room(target_))) {
      gone_ = true;
    } else {
      data += written.bytes;
      size -= written.bytes;
    }
  }
}

}  // namespace validatequodlet
