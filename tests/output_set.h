// SPDX-License-Identifier: MIT
// Output sets for end-to-end tests: the 27 files laid out in a fresh temporary directory, and
// the report texts the tool must print over them.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>    // mkdtemp
#include <sys/stat.h>  // mkfifo

#include <filesystem>
#include <fstream>
#include <map>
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
// /dev/zero: a word of NUL bytes that never ends.
enum class Special { missing, directory, fifo, zeros };
using Entry = std::variant<std::string, Special>;
using Layout = std::map<std::string, Entry>;

inline std::vector<std::string> output_names() {
  std::vector<std::string> names;
  for (char letter = 'a'; letter <= 'z'; ++letter) names.push_back(std::string("output_") + letter);
  names.push_back("output_default");
  return names;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vq_run_XXXXXX").string();
    // Thrown, the test fails: without its directory it would lay out and run anywhere.
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("mkdtemp failed: " + pattern);
    path_ = pattern;
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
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
      // Opening a FIFO with no writer blocks: the run would hang if it ever opened this one.
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    } else if (std::get<Special>(entry) == Special::zeros) {
      std::filesystem::create_symlink("/dev/zero", path);
    }
  }
}

}  // namespace validatequodlet::testing
