// SPDX-License-Identifier: MIT
// The word-start kernel and the rule test, against the C library's own classification and a
// naive word splitter.
#include "scan.h"

#include <gtest/gtest.h>

#include <cctype>  // std::isspace, std::tolower: the C locale, which the program never changes
#include <random>
#include <string>
#include <vector>

namespace validatequodlet {
namespace {

std::span<const unsigned char> bytes_of(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// The naive oracle: split at C-locale whitespace, test each word's first byte as the C library
// folds it. Returns the offset of the first offending word, or text.size().
std::size_t naive_offending_word(const std::string& text, Rule rule) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    const bool starts_word =
        !std::isspace(byte) && (i == 0 || std::isspace(static_cast<unsigned char>(text[i - 1])));
    if (!starts_word) continue;
    const int folded = std::tolower(byte);
    const bool breaks = rule.letter != 0 ? folded != rule.letter : folded > 0x60 && folded <= 0x7A;
    if (breaks) return i;
  }
  return text.size();
}

// Feeds `text` to the kernel in blocks of `block_size`, carrying whitespace across blocks as
// the run does.
std::size_t scan_in_blocks(const std::string& text, std::size_t block_size, Rule rule) {
  const auto all = bytes_of(text);
  bool after_space = true;
  for (std::size_t offset = 0; offset < all.size(); offset += block_size) {
    const auto block = all.subspan(offset, std::min(block_size, all.size() - offset));
    const std::size_t hit = find_offending_word(block, after_space, rule);
    if (hit < block.size()) return offset + hit;
    after_space = is_space(block.back());
  }
  return text.size();
}

std::vector<Rule> all_rules() {
  std::vector<Rule> rules{no_letter_rule()};
  for (unsigned char letter = 'a'; letter <= 'z'; ++letter) rules.push_back(letter_rule(letter));
  return rules;
}

TEST(is_space, is_exactly_the_c_locale_whitespace) {
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(is_space(static_cast<unsigned char>(byte)), std::isspace(byte) != 0) << byte;
  }
}

TEST(breaks_rule, matches_the_c_library_fold_for_every_byte_and_rule) {
  for (const Rule rule : all_rules()) {
    for (int byte = 0; byte < 256; ++byte) {
      const std::string word(1, static_cast<char>(byte));
      if (std::isspace(byte)) continue;
      EXPECT_EQ(breaks_rule(rule, static_cast<unsigned char>(byte)),
                naive_offending_word(word, rule) == 0)
          << "byte " << byte << " rule " << int{rule.letter};
    }
  }
}

struct RuleCase {
  const char* word;
  Rule rule;
  bool breaks;
};

TEST(breaks_rule, named_cases) {
  const RuleCase cases[] = {
      {"apple", letter_rule('a'), false},
      {"Apple", letter_rule('a'), false},
      {"APPLE", letter_rule('a'), false},
      {"a1", letter_rule('a'), false},
      {"a-b", letter_rule('a'), false},
      {"b", letter_rule('a'), true},
      {"1a", letter_rule('a'), true},
      {"(apple", letter_rule('a'), true},
      {"1st", no_letter_rule(), false},
      {"42", no_letter_rule(), false},
      {"_x", no_letter_rule(), false},
      {"-y", no_letter_rule(), false},
      {"(apple", no_letter_rule(), false},
      {"x", no_letter_rule(), true},
      {"X", no_letter_rule(), true},
      {"Zebra", no_letter_rule(), true},
      // The neighbours of the letter ranges are not letters.
      {"@", letter_rule('a'), true},
      {"@", no_letter_rule(), false},
      {"[", letter_rule('z'), true},
      {"[", no_letter_rule(), false},
      {"`", letter_rule('a'), true},
      {"`", no_letter_rule(), false},
      {"{", letter_rule('z'), true},
      {"{", no_letter_rule(), false},
      // High bytes never fold to a letter, whether char is signed or not.
      {"\xC1", letter_rule('a'), true},
      {"\xE1", letter_rule('a'), true},
      {"\xC1", no_letter_rule(), false},
      {"\xFF", no_letter_rule(), false},
  };
  for (const RuleCase& c : cases) {
    EXPECT_EQ(breaks_rule(c.rule, static_cast<unsigned char>(c.word[0])), c.breaks)
        << c.word << " rule " << int{c.rule.letter};
  }
  EXPECT_TRUE(breaks_rule(letter_rule('a'), 0x00));
  EXPECT_FALSE(breaks_rule(no_letter_rule(), 0x00));
}

struct ScanCase {
  std::string text;
  Rule rule;
  std::size_t expected;  // offset of the offending word, or text.size()
};

TEST(find_offending_word, case_table) {
  const ScanCase cases[] = {
      {"", letter_rule('a'), 0},
      {" \t\n\v\f\r", letter_rule('a'), 6},
      {"apple Apple APPLE", letter_rule('a'), 17},
      {"apple banana", letter_rule('a'), 6},
      {"apple\r\nbanana\r\n", letter_rule('a'), 7},
      {"a\tb", letter_rule('a'), 2},
      {"a\vb", letter_rule('a'), 2},
      {"a\fb", letter_rule('a'), 2},
      {"aBBB b", letter_rule('a'), 5},  // only first bytes count
      {std::string("a \0a", 4), letter_rule('a'), 2},
      {std::string("a\0b", 3), letter_rule('a'), 3},  // NUL is part of a word
      {"\x1C"
       "a",
       letter_rule('a'), 0},  // 0x1C-0x1F are not whitespace
      {"a\x1F"
       "b",
       letter_rule('a'), 3},
      {"a\x7F"
       "b",
       letter_rule('a'), 3},
      {"a\x85"
       "b a\xA0"
       "b",
       letter_rule('a'), 7},  // nor are NEL and NBSP
      {"1st 42 _x -y (apple", no_letter_rule(), 19},
      {"1st zebra Zebra", no_letter_rule(), 4},
  };
  for (const ScanCase& c : cases) {
    EXPECT_EQ(find_offending_word(bytes_of(c.text), true, c.rule), c.expected) << c.text;
    EXPECT_EQ(naive_offending_word(c.text, c.rule), c.expected) << c.text;
  }
}

TEST(find_offending_word, a_word_carried_from_the_previous_block_is_not_a_start) {
  EXPECT_EQ(find_offending_word(bytes_of("bc a"), false, letter_rule('a')), 4u);
  EXPECT_EQ(find_offending_word(bytes_of("bc a"), true, letter_rule('a')), 0u);
}

TEST(word_length, stops_at_the_first_whitespace_byte) {
  EXPECT_EQ(word_length(bytes_of("")), 0u);
  EXPECT_EQ(word_length(bytes_of("banana")), 6u);
  EXPECT_EQ(word_length(bytes_of("banana\r\n")), 6u);
  EXPECT_EQ(word_length(bytes_of(std::string("b\0\xFFz\tq", 6))), 4u);
  EXPECT_EQ(word_length(bytes_of(" b")), 0u);
}

// A bad word planted at every offset, read in blocks of many sizes: it crosses block
// boundaries, starts exactly at one, or follows whitespace that ends a block.
TEST(find_offending_word, planted_word_at_every_offset_across_block_boundaries) {
  const std::string planted[] = {"b", "bb", "bbbbbbbbb", "Xy"};
  const std::string separators[] = {" ", "\r\n", "\t\t\t"};
  for (const std::string& bad : planted) {
    for (const std::string& sep : separators) {
      for (std::size_t offset = 0; offset < 40; ++offset) {
        // Good words and whitespace before the bad word, filling exactly `offset` bytes.
        std::string text;
        while (text.size() < offset) text += (text.size() % 3 == 2) ? ' ' : 'a';
        if (!text.empty()) text.back() = sep.back();
        text += bad + sep + "b aaa";
        const std::size_t expected = naive_offending_word(text, letter_rule('a'));
        for (std::size_t block_size : {1, 2, 3, 4, 5, 7, 8, 13, 16, 31, 64}) {
          ASSERT_EQ(scan_in_blocks(text, block_size, letter_rule('a')), expected)
              << "offset " << offset << " block " << block_size << " text " << text;
        }
      }
    }
  }
}

TEST(find_offending_word, agrees_with_the_naive_oracle_on_random_text) {
  std::mt19937 random(12345);
  // Mostly letters and whitespace, so that both long clean runs and hits occur.
  const std::string alphabet = std::string("aAaAbzZ \t\n\r\v\f  ") + '\0' + "\x80\xFF@[`{1";
  for (int round = 0; round < 3000; ++round) {
    std::string text(random() % 200, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    const Rule rule = all_rules()[random() % 27];
    const std::size_t block_size = 1 + random() % 70;
    ASSERT_EQ(scan_in_blocks(text, block_size, rule), naive_offending_word(text, rule))
        << "round " << round;
  }
}

}  // namespace
}  // namespace validatequodlet
