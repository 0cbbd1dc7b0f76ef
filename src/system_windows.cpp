// SPDX-License-Identifier: MIT
// The system layer on Windows: files through CreateFileW and ReadFile, standard output through
// WriteFile on its handle (bytes as they are: LF alone, no end-of-file byte), or WriteConsoleW
// where it is a console, which then shows UTF-8 as text whatever the console's code page.

// Only the Windows API proper, and no min and max macros over std::min and std::max.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <io.h>  // _get_osfhandle
#include <windows.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "system.h"

namespace validatequodlet::os {
namespace {

// The standard descriptors through the process's standard handles, which the C library's own
// stay in step with: asked for a descriptor that is not open (a program started without
// standard output), the C library may stop the program instead of answering.
HANDLE handle_of(int fd) {
  switch (fd) {
    case 0:
      return ::GetStdHandle(STD_INPUT_HANDLE);
    case 1:
      return ::GetStdHandle(STD_OUTPUT_HANDLE);
    case 2:
      return ::GetStdHandle(STD_ERROR_HANDLE);
    default:
      return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  }
}

// Only a console answers for its mode; the NUL device, which the C library's isatty() counts as
// a terminal, does not. Pipes and files are told by their type first: Wine takes some 50 us to
// refuse GetConsoleMode for a pipe, against 1 us for GetFileType.
bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return ::GetFileType(handle) == FILE_TYPE_CHAR && ::GetConsoleMode(handle, &mode) != 0;
}

// One call moves at most this much: ReadFile and WriteFile count in 32 bits.
constexpr std::size_t kMostInOneCall = std::size_t{1} << 30;

// UTF-8 goes to a console as UTF-16, in pieces of at most this many bytes (each gives at most as
// many UTF-16 units).
constexpr std::size_t kConsolePiece = 8 * 1024;

// How many bytes the UTF-8 sequence that `lead` starts holds (1 for a byte that starts none).
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Where the last whole character of `bytes` ends: before a sequence begun and cut off.
std::size_t end_of_whole_characters(std::span<const char> bytes) {
  const std::size_t earliest = bytes.size() > 3 ? bytes.size() - 3 : 0;
  for (std::size_t at = bytes.size(); at > earliest; --at) {
    const auto byte = static_cast<unsigned char>(bytes[at - 1]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    return at - 1 + sequence_length(byte) > bytes.size() ? at - 1 : bytes.size();
  }
  return bytes.size();
}

bool write_console_utf8(HANDLE console, std::span<const char> bytes) {
  static std::array<wchar_t, kConsolePiece> wide;
  const int units = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                                          wide.data(), static_cast<int>(wide.size()));
  for (int done = 0; done < units;) {
    DWORD written = 0;
    if (!::WriteConsoleW(console, wide.data() + done, static_cast<DWORD>(units - done), &written,
                         nullptr) ||
        written == 0) {
      return false;
    }
    done += static_cast<int>(written);
  }
  return units > 0;
}

// A character that the report's buffer splits between two writes is held here until it is
// whole: converted in halves it would show as two replacement characters.
std::array<char, 4> console_carry;
std::size_t console_carried = 0;

Written write_console(HANDLE console, std::span<const char> bytes) {
  if (console_carried > 0) {
    const std::size_t wanted =
        sequence_length(static_cast<unsigned char>(console_carry[0])) - console_carried;
    const std::size_t taken = std::min(wanted, bytes.size());
    std::copy_n(bytes.begin(), taken, console_carry.begin() + console_carried);
    console_carried += taken;
    if (taken == wanted) {
      const std::span<const char> whole(console_carry.data(), console_carried);
      console_carried = 0;
      if (!write_console_utf8(console, whole)) return {.gone = true};
    }
    return {.bytes = taken};
  }
  const std::span<const char> piece = bytes.first(std::min(bytes.size(), kConsolePiece));
  // A piece that the size limit cut is whole enough: its end comes in the next call.
  const std::size_t whole =
      piece.size() < bytes.size() ? piece.size() : end_of_whole_characters(piece);
  if (whole == 0) {
    std::copy(piece.begin(), piece.end(), console_carry.begin());
    console_carried = piece.size();
    return {.bytes = piece.size()};
  }
  if (!write_console_utf8(console, piece.first(whole))) return {.gone = true};
  return {.bytes = whole};
}

}  // namespace

// Neither signal exists here: a write into a pipe whose reader has gone fails with
// ERROR_NO_DATA, and a console needs nothing set, as WriteConsoleW takes the text as UTF-16.
// So nothing of the console is changed, and nothing is left to put back if the run is
// interrupted.
void set_up_process() {}

bool is_terminal(int fd) { return is_console(handle_of(fd)); }

// Others may hold the file open, even to write it or delete it, as on POSIX systems. Backup
// semantics lets a folder open too, so that a folder where a file should be gives the read
// failure it gives on Linux, not an open failure.
InputFile::InputFile(const char* name) : handle_(-1) {
  std::array<wchar_t, MAX_PATH> wide_name;
  if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide_name.data(),
                            static_cast<int>(wide_name.size())) == 0) {
    return;
  }
  const HANDLE handle = ::CreateFileW(
      wide_name.data(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  handle_ = reinterpret_cast<std::intptr_t>(handle);
}

InputFile::~InputFile() {
  if (is_open()) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool InputFile::is_open() const {
  return reinterpret_cast<HANDLE>(handle_) != INVALID_HANDLE_VALUE;
}

// A pipe whose writer has gone has simply ended.
std::ptrdiff_t InputFile::read(std::span<unsigned char> into) const {
  DWORD got = 0;
  if (::ReadFile(reinterpret_cast<HANDLE>(handle_), into.data(),
                 static_cast<DWORD>(std::min(into.size(), kMostInOneCall)), &got, nullptr)) {
    return got;
  }
  const DWORD error = ::GetLastError();
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
  errno = EIO;
  return -1;
}

// Whether a handle is a console is asked once, not at every write.
OutputTarget output_target(int fd) {
  const HANDLE handle = handle_of(fd);
  return {.handle = reinterpret_cast<std::intptr_t>(handle),
          .console = is_console(handle),
          .pipe = ::GetFileType(handle) == FILE_TYPE_PIPE};
}

// Not asked on Windows (no output counts as one that can go away): a pipe has no cheap question
// without writing, so a passing set is read to its end after its reader has gone, and the
// writing stops at the verdict's write, which fails.
bool reader_gone(const OutputTarget&) { return false; }

// A pipe whose reader has gone fails the write with ERROR_NO_DATA (or ERROR_BROKEN_PIPE), as a
// full disk fails it: each for good. Only a pipe in the old non-blocking mode (PIPE_NOWAIT)
// takes nothing when it is full, and says so with success. Windows' takes what fits; Wine's
// takes a write whole or not at all, so smaller writes are tried, down to one byte, before
// the pipe counts as full.
Written write_some(const OutputTarget& target, std::span<const char> bytes) {
  const auto handle = reinterpret_cast<HANDLE>(target.handle);
  if (target.console) return write_console(handle, bytes);
  for (auto size = static_cast<DWORD>(std::min(bytes.size(), kMostInOneCall));; size /= 2) {
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), size, &written, nullptr)) return {.gone = true};
    if (written > 0) return {.bytes = written};
    if (size == 1) return {.full_for_now = true};
  }
}

// Windows has no wait for room in a pipe: a moment's pause, then the write is made again.
bool wait_for_room(const OutputTarget&) {
  ::Sleep(1);
  return true;
}

}  // namespace validatequodlet::os
