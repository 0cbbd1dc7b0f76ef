// SPDX-License-Identifier: MIT
// Writes a set of the 27 output files into a directory, fast enough for gigabytes.
//   make_output_set DIR KIND TOTAL_BYTES
// KIND: "ordinary" (words of 1-12 bytes, mixed whitespace and CR LF line ends) or "one-byte"
// (one-byte words between single spaces: the densest word starts), both passing, each file an
// equal share of TOTAL_BYTES, a 1 MiB pattern per file written over and over; or "long-word",
// failing: output_a holds one offending word of TOTAL_BYTES, and the other files are empty;
// "long-text" is the same with a word of UTF-8 text, one letter in eight accented (2 bytes).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace {

std::string pattern(const std::string& kind, char letter, std::mt19937& random) {
  const std::size_t size = 1 << 20;
  // Words in output_default begin with anything but a letter.
  const std::string default_starts = "0123456789_-(@[`{!#";
  auto first_byte = [&]() -> char {
    if (letter == 0) return default_starts[random() % default_starts.size()];
    return random() % 2 ? letter : static_cast<char>(letter - 0x20);
  };
  std::string text;
  text.reserve(size + 32);
  if (kind == "one-byte") {
    while (text.size() < size) {
      text += first_byte();
      text += ' ';
    }
    return text;
  }
  const std::string rest = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123456789-'";
  const char* separators[] = {" ", " ", " ", " ", "  ", "\n", "\r\n", "\t", " \n"};
  while (text.size() < size) {
    text += first_byte();
    for (unsigned n = random() % 12; n > 0; --n) text += rest[random() % rest.size()];
    text += separators[random() % std::size(separators)];
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s DIR ordinary|one-byte|long-word TOTAL_BYTES\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const std::string kind = argv[2];
  if (kind != "ordinary" && kind != "one-byte" && kind != "long-word" && kind != "long-text") {
    std::fprintf(stderr, "%s: unknown kind %s\n", argv[0], argv[2]);
    return 2;
  }
  const unsigned long long total = std::strtoull(argv[3], nullptr, 10);
  std::filesystem::create_directories(dir);
  if (kind == "long-word" || kind == "long-text") {
    std::ofstream out(dir / "output_a", std::ios::binary);
    std::string chunk(1 << 20, 'x');
    if (kind == "long-text") {
      const char* accented[] = {"\xc3\xa9", "\xc3\xa8", "\xc3\xa0", "\xc3\xa7",
                                "\xc3\xb4", "\xc3\xbc", "\xc3\x9f", "\xc3\xb1"};
      std::mt19937 random(42);
      chunk.assign(1, 'x');  // ASCII first: the word's first byte and each piece's are overwritten
      while (chunk.size() < (1 << 20)) {
        if (random() % 8 == 0) {
          chunk += accented[random() % std::size(accented)];
        } else {
          chunk += static_cast<char>('a' + random() % 26);
        }
      }
    }
    chunk[0] = 'b';
    for (unsigned long long written = 0; written < total; written += chunk.size()) {
      out.write(chunk.data(), static_cast<std::streamsize>(
                                  std::min<unsigned long long>(chunk.size(), total - written)));
      chunk[0] = 'x';
    }
    for (char letter = 'b'; letter <= 'z'; ++letter) {
      std::ofstream(dir / (std::string("output_") + letter), std::ios::binary);
    }
    std::ofstream(dir / "output_default", std::ios::binary);
    if (!out) {
      std::perror("output_a");
      return 1;
    }
    return 0;
  }
  const unsigned long long per_file = total / 27;
  std::mt19937 random(42);
  for (int turn = 0; turn < 27; ++turn) {
    const char letter = turn < 26 ? static_cast<char>('a' + turn) : 0;
    const std::string name = letter ? std::string("output_") + letter : "output_default";
    const std::string text = pattern(kind, letter, random);
    std::ofstream out(dir / name, std::ios::binary);
    for (unsigned long long written = 0; written < per_file;) {
      // Any prefix of the pattern passes too: a cut word keeps its first byte.
      const std::size_t n = std::min<unsigned long long>(text.size(), per_file - written);
      out.write(text.data(), static_cast<std::streamsize>(n));
      written += n;
    }
    if (!out) {
      std::perror(name.c_str());
      return 1;
    }
  }
  return 0;
}
