// SPDX-License-Identifier: MIT
// The system layer against the real system: files read as bytes, a folder that opens but cannot
// be read, pipes written until their reader goes, and what counts as a terminal. The same cases
// on Linux and, under Wine, on Windows, where text-mode reading, CreateFile's refusal of a
// folder or a write's broken-pipe error would each show here.
#include "system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>  // _pipe, _close, _read, _get_osfhandle
#include <windows.h>
#else
#include <unistd.h>  // pipe, close, read
#endif

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace validatequodlet {
namespace {

namespace fs = std::filesystem;

int make_pipe(int ends[2]) {
#ifdef _WIN32
  return ::_pipe(ends, 64 * 1024, _O_BINARY);
#else
  return ::pipe(ends);
#endif
}

void close_descriptor(int fd) {
#ifdef _WIN32
  ::_close(fd);
#else
  ::close(fd);
#endif
}

int read_descriptor(int fd, char* into, unsigned size) {
#ifdef _WIN32
  return ::_read(fd, into, size);
#else
  return static_cast<int>(::read(fd, into, size));
#endif
}

// The writing end as whoever started the program may leave it: never blocking, full for now.
bool make_non_blocking(int fd) {
#ifdef _WIN32
  DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
  return ::SetNamedPipeHandleState(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), &mode, nullptr,
                                   nullptr) != 0;
#else
  return ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) == 0;
#endif
}

class SystemTest : public testing::Test {
 protected:
  void SetUp() override {
    os::set_up_process();
    folder_ = fs::temp_directory_path() /
              ("validatequodlet_system_test_" + std::to_string(std::random_device{}()));
    fs::create_directory(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string write_file(const char* name, const std::string& bytes) {
    const std::string path = (folder_ / name).string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
  }

  fs::path folder_;
};

// Text mode would stop at the end-of-file byte 0x1A and turn CR LF into LF.
TEST_F(SystemTest, ReadsEveryByteAsItIs) {
  std::string bytes = "apple\x1a avocado\r\nant\r\r\n";
  bytes += std::string(1, '\0') + "\x1a\x1a" + std::string(5000, 'a') + "\r\n\x1a";
  const os::InputFile file(write_file("output_a", bytes).c_str());
  ASSERT_TRUE(file.is_open());
  std::vector<unsigned char> block(4096);
  std::string read;
  for (;;) {
    const std::ptrdiff_t got = file.read(block);
    ASSERT_GE(got, 0);
    if (got == 0) break;
    read.append(block.begin(), block.begin() + got);
  }
  EXPECT_EQ(read, bytes);
}

// As on Linux, where open() takes a folder and read() refuses it: the report then says the file
// could not be read, not that it could not be opened.
TEST_F(SystemTest, AFolderOpensAndFailsToRead) {
  const std::string path = (folder_ / "output_b").string();
  fs::create_directory(path);
  const os::InputFile file(path.c_str());
  ASSERT_TRUE(file.is_open());
  std::vector<unsigned char> block(4096);
  EXPECT_EQ(file.read(block), -1);
}

TEST_F(SystemTest, AMissingFileDoesNotOpen) {
  EXPECT_FALSE(os::InputFile((folder_ / "output_c").string().c_str()).is_open());
}

TEST_F(SystemTest, APipeTakesBytesUntilItsReaderHasGone) {
  int ends[2];
  ASSERT_EQ(make_pipe(ends), 0);
  const std::string bytes = "banana\n\x1a\r\n";
  const os::Written written = os::write_some(os::output_target(ends[1]), bytes);
  EXPECT_EQ(written.bytes, bytes.size());
  EXPECT_FALSE(written.gone);
  std::string read(64, '\0');
  read.resize(read_descriptor(ends[0], read.data(), 64));
  EXPECT_EQ(read, bytes);

  close_descriptor(ends[0]);
  const os::Written after = os::write_some(os::output_target(ends[1]), bytes);
  EXPECT_TRUE(after.gone);
  EXPECT_EQ(after.bytes, 0u);
  close_descriptor(ends[1]);
}

// Far more than the pipe holds, written as the program's output writes, into a pipe left
// non-blocking: each time a write finds the pipe full, the reader takes a little (as a slow one
// would) and the writer waits for room, and every byte arrives once, in order. One thread
// plays both parts: a second one hangs at its start under qemu-i386.
TEST_F(SystemTest, ANonBlockingPipeTakesEveryByteAsItsReaderDrainsIt) {
  int ends[2];
  ASSERT_EQ(make_pipe(ends), 0);
  ASSERT_TRUE(make_non_blocking(ends[1]));
  std::string bytes(1024 * 1024, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 23);
  std::string read;
  char block[16 * 1024];
  int times_full = 0;
  const os::OutputTarget target = os::output_target(ends[1]);
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const os::Written written = os::write_some(target, rest);
    ASSERT_FALSE(written.gone);
    if (written.full_for_now) {
      ++times_full;
      const int got = read_descriptor(ends[0], block, sizeof block);
      ASSERT_GT(got, 0);
      read.append(block, static_cast<std::size_t>(got));
      ASSERT_TRUE(os::wait_for_room(target));
    }
    rest.remove_prefix(written.bytes);
  }
  close_descriptor(ends[1]);
  for (int got; (got = read_descriptor(ends[0], block, sizeof block)) > 0;) {
    read.append(block, static_cast<std::size_t>(got));
  }
  close_descriptor(ends[0]);
  EXPECT_GT(times_full, 0) << "the pipe was never full";
  EXPECT_TRUE(read == bytes) << read.size() << " bytes read of " << bytes.size();
}

// The null device is a character device, which the C library's isatty() on Windows counts as a
// terminal.
TEST_F(SystemTest, NeitherAPipeNorAFileNorTheNullDeviceIsATerminal) {
  int ends[2];
  ASSERT_EQ(make_pipe(ends), 0);
  EXPECT_FALSE(os::is_terminal(ends[0]));
  EXPECT_FALSE(os::is_terminal(ends[1]));
  close_descriptor(ends[0]);
  close_descriptor(ends[1]);
#ifdef _WIN32
  const char* null_device = "NUL";
#else
  const char* null_device = "/dev/null";
#endif
  const std::string file_path = write_file("output_d", "d");
  for (const char* path : {file_path.c_str(), null_device}) {
    std::FILE* file = std::fopen(path, "rb");
    ASSERT_NE(file, nullptr) << path;
    EXPECT_FALSE(os::is_terminal(fileno(file))) << path;
    std::fclose(file);
  }
}

}  // namespace
}  // namespace validatequodlet
