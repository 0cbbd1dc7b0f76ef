// SPDX-License-Identifier: MIT
// Every scan kernel this CPU can run, against the reference loop, on the same inputs. Cases are
// re-run at every offset across two 64-byte chunks and split at every block boundary, so each
// lands on every lane, on both sides of a chunk edge and on the tail the kernels leave over.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "scan.h"

namespace validatequodlet {

// Test names and failures show the kernel by name.
void PrintTo(const ScanKernel& kernel, std::ostream* out) { *out << kernel.name; }

namespace {

const unsigned char* data_of(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

std::size_t reference(const std::string& text, Rule rule) {
  return reference_find_offending_word(data_of(text), text.size(), true, rule);
}

// The kernel over `text` as the run feeds it: blocks of `block_size`, whitespace carried over.
std::size_t in_blocks(FindOffendingWord* find, const std::string& text, std::size_t block_size,
                      Rule rule) {
  bool after_space = true;
  for (std::size_t offset = 0; offset < text.size(); offset += block_size) {
    const std::size_t size = std::min(block_size, text.size() - offset);
    const std::size_t hit = find(data_of(text) + offset, size, after_space, rule);
    if (hit < size) return offset + hit;
    after_space = is_space(static_cast<unsigned char>(text[offset + size - 1]));
  }
  return text.size();
}

std::vector<Rule> all_rules() {
  std::vector<Rule> rules{no_letter_rule()};
  for (unsigned char letter = 'a'; letter <= 'z'; ++letter) rules.push_back(letter_rule(letter));
  return rules;
}

// Clean filler for `rule`: words and whitespace, `size` bytes, ending in whitespace.
std::string filler(std::size_t size, Rule rule) {
  const char start = is_letter_rule(rule) ? static_cast<char>(rule.letter) : '7';
  std::string text;
  for (std::size_t i = 0; i < size; ++i) text += i % 4 == 3 || i + 1 == size ? ' ' : start;
  return text;
}

class Kernel : public ::testing::TestWithParam<ScanKernel> {};

TEST_P(Kernel, tiny_cases_at_every_offset_and_block_split) {
  const std::string cases[] = {"b",
                               "B",
                               "aB",
                               "a b",
                               "a\tb",
                               "a\nb",
                               "a\vb",
                               "a\fb",
                               "a\rb",
                               "a\r\nb\r\n",
                               "abc",
                               " ",
                               "",
                               "\x80",
                               "\xFF",
                               "a\x1C"
                               "b c",
                               "a\x7F"
                               "b",
                               "@",
                               "[",
                               "`",
                               "{",
                               "Z",
                               "z",
                               "1",
                               "a1 b",
                               "aa aa aa b",
                               "         b"};
  const std::string nul_case("a \0b", 4);
  for (const Rule rule : {letter_rule('a'), letter_rule('z'), no_letter_rule()}) {
    for (std::string tiny : cases) {
      for (const std::string& body : {tiny, nul_case}) {
        for (std::size_t offset = 0; offset <= 130; ++offset) {
          const std::string text = filler(offset, rule) + body + filler(70, rule);
          const std::size_t expected = reference(text, rule);
          for (std::size_t block : {std::size_t{64}, std::size_t{65}, text.size()}) {
            ASSERT_EQ(in_blocks(GetParam().find, text, block, rule), expected)
                << "offset " << offset << " block " << block << " case '" << body << "'";
          }
        }
      }
    }
  }
}

TEST_P(Kernel, every_byte_value_as_a_word_start_under_every_rule) {
  for (const Rule rule : all_rules()) {
    for (int byte = 0; byte < 256; ++byte) {
      for (std::size_t offset : {0, 1, 31, 32, 63, 64, 65, 100, 127}) {
        // The byte follows whitespace, then follows a non-space byte (no start there).
        const std::string word(1, static_cast<char>(byte));
        const std::string after_space = filler(offset, rule) + word + filler(80, rule);
        ASSERT_EQ(in_blocks(GetParam().find, after_space, 4096, rule), reference(after_space, rule))
            << "byte " << byte << " offset " << offset << " letter " << int{rule.letter};
        std::string inside = after_space;
        if (offset > 0) inside[offset - 1] = '7';
        ASSERT_EQ(in_blocks(GetParam().find, inside, 4096, rule), reference(inside, rule))
            << "byte " << byte << " inside a word at offset " << offset;
      }
    }
  }
}

TEST_P(Kernel, runs_of_each_whitespace_byte) {
  for (const char space : {' ', '\t', '\n', '\v', '\f', '\r'}) {
    for (std::size_t run = 1; run <= 140; ++run) {
      const std::string text = "a" + std::string(run, space) + "b" + std::string(70, space);
      ASSERT_EQ(in_blocks(GetParam().find, text, 4096, letter_rule('a')), run + 1)
          << "run of " << run << " bytes " << int{space};
      const std::string clean = std::string(run, space) + "a" + std::string(70, space) + "A";
      ASSERT_EQ(in_blocks(GetParam().find, clean, 64, letter_rule('a')), clean.size());
    }
  }
}

TEST_P(Kernel, agrees_with_the_reference_on_random_text) {
  std::mt19937 random(2024);
  const std::string alphabet = std::string("aaaaAAqz \t\n\r\v\f     ") + '\0' + "\x80\xFF@[`{7";
  const std::vector<Rule> rules = all_rules();
  for (int round = 0; round < 4000; ++round) {
    std::string text(random() % 600, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    const Rule rule = round % 2 ? letter_rule('a') : rules[random() % rules.size()];
    const std::size_t block = 1 + random() % 300;
    ASSERT_EQ(in_blocks(GetParam().find, text, block, rule), reference(text, rule))
        << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(supported, Kernel,
                         ::testing::ValuesIn(supported_kernels().begin(),
                                             supported_kernels().end()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(supported_kernels, include_the_portable_one_last) {
  ASSERT_FALSE(supported_kernels().empty());
  EXPECT_STREQ(supported_kernels().back().name, "portable");
}

}  // namespace
}  // namespace validatequodlet
