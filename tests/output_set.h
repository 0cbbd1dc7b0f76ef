// SPDX-License-Identifier: MIT
// Output sets for end-to-end tests: the 27 files laid out in a fresh temporary directory, and
// the report texts the tool must print over them.
#pragma once

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>  // FSCTL_SET_SPARSE
#else
#include <stdlib.h>    // mkdtemp
#include <sys/stat.h>  // mkfifo
#endif

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace validatequodlet::testing {

inline const std::string kBanner =
    "\n\n\nTest:  validatequodlet\n\nValidating the testquodlet test. \n"
    "*********************************************************\n\nResults:\n\n";
inline const std::string kPass =
    kBanner + "Passed quodlet test\n\n*************     END OF RESULTS     *************\n\n";

inline std::string failure(const std::string& file, const std::string& word,
                           const std::string& tail) {
  return kBanner + "Test Failed\nIn file: " + file + " string: " + word + tail + ".\n";
}

// What to put at a name: file contents, or one of these. `zeros` is a symbolic link to
// /dev/zero: a word of NUL bytes that never ends. On Windows, which has neither FIFOs nor
// /dev/zero, a `fifo` is a file this process holds open with no sharing, so that the tool's
// open of it would fail and show in the report, and `zeros` a sparse file of 1 TiB of NUL bytes.
enum class Special { missing, directory, fifo, zeros };
using Entry = std::variant<std::string, Special>;
using Layout = std::map<std::string, Entry>;

inline std::vector<std::string> output_names() {
  std::vector<std::string> names;
  for (char letter = 'a'; letter <= 'z'; ++letter) names.push_back(std::string("output_") + letter);
  names.push_back("output_default");
  return names;
}

#ifdef _WIN32
// The files laid out as `fifo`, held open until their directory goes.
inline std::vector<HANDLE>& held_open() {
  static std::vector<HANDLE> handles;
  return handles;
}

// A file of `size` bytes that reads as NUL bytes but for `tail` at its end, without its hole
// stored. False where the file system has no sparse files (or it failed): then nothing is
// written. (Asked afterwards, Wine answers a sparse file's full size as its size on disk.)
inline bool write_sparse(const std::filesystem::path& path, std::uint64_t size,
                         const std::string& tail = "") {
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD unused = 0;
  if (!::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr)) {
    ::CloseHandle(file);
    return false;
  }
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(size - tail.size());
  DWORD written = 0;
  const bool done = ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
                    (tail.empty() ? ::SetEndOfFile(file) != 0
                                  : ::WriteFile(file, tail.data(), static_cast<DWORD>(tail.size()),
                                                &written, nullptr) &&
                                        written == tail.size());
  ::CloseHandle(file);
  return done;
}
#endif

class TempDir {
 public:
  TempDir() {
#ifdef _WIN32
    // A new name, as mkdtemp would make: create_directory says whether it made it.
    std::random_device random;
    for (int tries = 0; path_.empty() && tries < 100; ++tries) {
      const std::filesystem::path candidate =
          std::filesystem::temp_directory_path() / ("vq_run_" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate)) path_ = candidate;
    }
    if (path_.empty()) throw std::runtime_error("could not make a temporary directory");
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "vq_run_XXXXXX").string();
    // Thrown, the test fails: without its directory it would lay out and run anywhere.
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("mkdtemp failed: " + pattern);
    path_ = pattern;
#endif
  }
  ~TempDir() {
#ifdef _WIN32
    for (const HANDLE handle : held_open()) ::CloseHandle(handle);
    held_open().clear();
#endif
    std::filesystem::remove_all(path_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// All 27 files present and empty, then `layout` applied on top.
inline void lay_out(const std::filesystem::path& dir, Layout layout) {
  for (const std::string& name : output_names()) layout.try_emplace(name, std::string());
  for (const auto& [name, entry] : layout) {
    const std::filesystem::path path = dir / name;
    if (const std::string* contents = std::get_if<std::string>(&entry)) {
      std::ofstream(path, std::ios::binary) << *contents;
    } else if (std::get<Special>(entry) == Special::directory) {
      std::filesystem::create_directory(path);
    } else if (std::get<Special>(entry) == Special::fifo) {
#ifdef _WIN32
      const HANDLE held = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
      held_open().push_back(held);
#else
      // Opening a FIFO with no writer blocks: the run would hang if it ever opened this one.
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
#endif
    } else if (std::get<Special>(entry) == Special::zeros) {
#ifdef _WIN32
      ASSERT_TRUE(write_sparse(path, std::uint64_t{1} << 40));
#else
      std::filesystem::create_symlink("/dev/zero", path);
#endif
    }
  }
}

}  // namespace validatequodlet::testing
