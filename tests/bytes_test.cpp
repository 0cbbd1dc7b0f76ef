// SPDX-License-Identifier: MIT
// The byte classes every kernel builds on: whitespace and the rule test, against the C
// library's own classification and case fold; and the length of a word.
#include "bytes.h"

#include <gtest/gtest.h>

#include <cctype>  // std::isspace, std::tolower: the C locale, which the program never changes
#include <span>
#include <string>
#include <vector>

namespace validatequodlet {
namespace {

std::span<const unsigned char> bytes_of(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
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
      const int folded = std::tolower(byte);
      const bool breaks =
          is_letter_rule(rule) ? folded != rule.letter : folded >= 'a' && folded <= 'z';
      EXPECT_EQ(breaks_rule(rule, static_cast<unsigned char>(byte)), breaks)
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

TEST(word_length_byte_by_byte, stops_at_the_first_whitespace_byte) {
  const auto length = [](const std::string& text) {
    return word_length_byte_by_byte(bytes_of(text).data(), text.size());
  };
  EXPECT_EQ(length(""), 0u);
  EXPECT_EQ(length("banana"), 6u);
  EXPECT_EQ(length("banana\r\n"), 6u);
  EXPECT_EQ(length(std::string("b\0\xFFz\tq", 6)), 4u);
  EXPECT_EQ(length(" b"), 0u);
}

}  // namespace
}  // namespace validatequodlet
