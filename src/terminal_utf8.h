// SPDX-License-Identifier: MIT
// Which bytes of a misplaced word a UTF-8 terminal may be given as they are, judged byte by byte
// with the state of an unfinished character carried from one byte to the next. No I/O: the
// report (report.cpp) writes what this decides.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "combining_marks.h"

namespace validatequodlet {

// Shown as they are: printable ASCII but the backslash, and well-formed UTF-8 characters from
// U+00A1 up that draw something. Spelled out, each byte as \xHH:
// - the C0 controls, DEL and the backslash; the C1 controls in UTF-8 form (U+0080..U+009F),
//   which many UTF-8 terminals obey; the bidirectional controls (U+061C, U+200E, U+200F,
//   U+202A..U+202E, U+2066..U+2069), which make a terminal that reorders text draw the rest of
//   the line reversed;
// - what draws nothing or a blank, which would make one word look like several, or like
//   another word: the space separators but U+0020, the characters that draw as blanks though
//   they are not spaces (U+2800, the Hangul fillers), U+2028 and U+2029, and the default-
//   ignorable characters (kHidden), with two kinds of exception that ordinary text needs. The
//   joiners U+200C and U+200D are shown after a character other than ASCII shown as it is (an
//   emoji sequence, Persian, Indic or Arabic text), and a variation selector after such a
//   character or after an ASCII keycap base (# * 0-9), one selector per character; anywhere
//   else they are spelled out: at the start of the word, after ASCII letters, after another
//   joiner. The tag characters (U+E0020..U+E007F, an emoji flag's subdivision among them) are
//   always spelled out, since they can carry whole invisible texts;
// - the first character of the word when it is a combining mark (combining_marks.h), which
//   would otherwise be drawn on the space before the word;
// - every byte from 0x80 up that is not part of a well-formed sequence: overlong forms,
//   surrogates, code points above U+10FFFF, 0xC0, 0xC1, 0xF5..0xFF, stray continuation bytes,
//   and the bytes of a character cut short, whose first byte a terminal would otherwise take
//   with what follows.
//
// A byte that ends a cut-short character is judged afresh, after the bytes before it, so each
// byte is spelled out exactly when it belongs to no well-formed sequence: E2 82 41 is \xe2\x82
// and A.
class TerminalUtf8 {
 public:
  enum class Verdict : std::uint8_t {
    shown,        // this byte ends a character to show, with the bytes held before it
    spelled_out,  // this byte ends a character to spell out, with the bytes held before it
    held,         // this byte goes on a character not yet complete: wait for the next
    cut_short,    // the bytes held are no character: spell them out, then step this byte again
  };

  // Where the run from `at` of the commonest characters ends: printable ASCII but the backslash,
  // and two-byte characters but the controls and blanks among them (U+0080..U+00A0, U+00AD,
  // U+034F, U+061C). Between characters, past the first of a word, these are shown as they are
  // whatever comes before them, so they are skipped over without being stepped, ASCII eight
  // bytes at a time.
  static std::size_t plain_text_end(std::span<const unsigned char> bytes, std::size_t at) {
    while (at + 8 <= bytes.size()) {
      std::uint64_t eight;
      std::memcpy(&eight, bytes.data() + at, 8);
      const std::size_t ascii = plain_ascii_run(eight);  // 8 when all eight are
      at += ascii;
      if (ascii == 8) continue;
      // A character the next piece ends (its second byte taken as 0) is left to the judge.
      if (!plain_two_bytes(bytes[at], at + 1 < bytes.size() ? bytes[at + 1] : 0)) return at;
      at += 2;
    }
    for (;;) {
      while (at < bytes.size() && plain_ascii(bytes[at])) ++at;
      if (at + 1 >= bytes.size() || !plain_two_bytes(bytes[at], bytes[at + 1])) return at;
      at += 2;
    }
  }

  // Between characters: skips the run plain_text_end finds from `at` and returns its end, the
  // last character skipped being the one the next follows. At the start of a word it skips
  // nothing, so that the first character is always stepped.
  std::size_t skip_plain_text(std::span<const unsigned char> bytes, std::size_t at) {
    if (after_ == After::word_start) return at;
    const std::size_t end = plain_text_end(bytes, at);
    if (end > at) after_ = after_shown(bytes[end - 1]);
    return end;
  }

  // True when no character is unfinished: the next byte starts one.
  bool between_characters() const { return continuations_left_ == 0; }

  Verdict step(unsigned char byte) {
    if (continuations_left_ == 0) return first_byte(byte);
    if (byte < next_low_ || byte > next_high_) {
      continuations_left_ = 0;
      after_ = After::no_base;
      return Verdict::cut_short;
    }
    code_point_ = code_point_ << 6 | (byte & 0x3Fu);
    next_low_ = 0x80;
    next_high_ = 0xBF;
    if (--continuations_left_ > 0) return Verdict::held;
    return judged(code_point_);
  }

  // Starts a new word: forgets an unfinished character, and the characters before.
  void reset() {
    continuations_left_ = 0;
    after_ = After::word_start;
  }

 private:
  // What the next character follows, for the characters that are shown after some only.
  enum class After : std::uint8_t {
    word_start,
    no_base,      // what no joiner or selector may follow: ASCII but a keycap base, a character
                  // spelled out, a joiner, a selector after a keycap base
    keycap_base,  // # * 0-9, which an emoji's variation selector may follow
    character,    // a character from U+00A1 up shown as it is
    selector,     // a variation selector after such a character, which a joiner may follow
  };

  // Spelled out wherever they are: from U+0080 up (the C0 controls are first_byte's), the
  // controls, the space separators, the blanks and the default-ignorable characters but the
  // joiners and selectors. Unicode's files for these are Debian's unicode-data; the test checks
  // this list, with the joiners and selectors, against them.
  static constexpr CodePointRange kHidden[] = {
      {0x0080, 0x00A0},    // the C1 controls, NO-BREAK SPACE
      {0x00AD, 0x00AD},    // SOFT HYPHEN
      {0x034F, 0x034F},    // COMBINING GRAPHEME JOINER
      {0x061C, 0x061C},    // ARABIC LETTER MARK
      {0x115F, 0x1160},    // HANGUL CHOSEONG and JUNGSEONG FILLER
      {0x1680, 0x1680},    // OGHAM SPACE MARK
      {0x17B4, 0x17B5},    // KHMER VOWEL INHERENT AQ and AA
      {0x180E, 0x180E},    // MONGOLIAN VOWEL SEPARATOR
      {0x2000, 0x200B},    // EN QUAD..HAIR SPACE, ZERO WIDTH SPACE
      {0x200E, 0x200F},    // LEFT-TO-RIGHT and RIGHT-TO-LEFT MARK
      {0x2028, 0x202F},    // LINE and PARAGRAPH SEPARATOR, the embeddings, NARROW NO-BREAK SPACE
      {0x205F, 0x206F},    // MEDIUM MATHEMATICAL SPACE, WORD JOINER..NOMINAL DIGIT SHAPES
      {0x2800, 0x2800},    // BRAILLE PATTERN BLANK
      {0x3000, 0x3000},    // IDEOGRAPHIC SPACE
      {0x3164, 0x3164},    // HANGUL FILLER
      {0xFEFF, 0xFEFF},    // ZERO WIDTH NO-BREAK SPACE, the byte-order mark
      {0xFFA0, 0xFFA0},    // HALFWIDTH HANGUL FILLER
      {0xFFF0, 0xFFF8},    // unassigned, default-ignorable
      {0x1BCA0, 0x1BCA3},  // SHORTHAND FORMAT LETTER OVERLAP..UP STEP
      {0x1D173, 0x1D17A},  // MUSICAL SYMBOL BEGIN BEAM..END PHRASE
      {0xE0000, 0xE00FF},  // the tags, LANGUAGE TAG, and unassigned ones around them
      {0xE01F0, 0xE0FFF},  // unassigned, default-ignorable
  };

  static constexpr bool hidden(std::uint32_t code_point) {
    // Most of the Basic Multilingual Plane (CJK, Hangul syllables) is decided here.
    if (code_point > 0x3164 && code_point < 0xFE00) return false;
    for (const CodePointRange& range : kHidden) {
      if (code_point < range.first) return false;
      if (code_point <= range.last) return true;
    }
    return false;
  }

  static constexpr bool joiner(std::uint32_t code_point) {
    return code_point == 0x200C || code_point == 0x200D;
  }

  static constexpr bool selector(std::uint32_t code_point) {
    return (code_point >= 0xFE00 && code_point <= 0xFE0F) ||
           (code_point >= 0x180B && code_point <= 0x180F && code_point != 0x180E) ||
           (code_point >= 0xE0100 && code_point <= 0xE01EF);
  }

  static constexpr After after_shown(unsigned char last_byte) {
    if (last_byte >= 0x80) return After::character;
    const bool keycap_base =
        last_byte == '#' || last_byte == '*' || (last_byte >= '0' && last_byte <= '9');
    return keycap_base ? After::keycap_base : After::no_base;
  }

  // A character from U+0080 up, well formed, in what came before it.
  Verdict judged(std::uint32_t code_point) {
    const After before = after_;
    after_ = After::no_base;
    if (hidden(code_point)) return Verdict::spelled_out;
    if (joiner(code_point)) {
      const bool shown = before == After::character || before == After::selector;
      return shown ? Verdict::shown : Verdict::spelled_out;
    }
    if (selector(code_point)) {
      if (before == After::character) after_ = After::selector;
      const bool shown = before == After::character || before == After::keycap_base;
      return shown ? Verdict::shown : Verdict::spelled_out;
    }
    if (before == After::word_start && is_combining_mark(code_point)) return Verdict::spelled_out;
    after_ = After::character;
    return Verdict::shown;
  }

  static constexpr bool plain_ascii(unsigned char byte) {
    return byte >= 0x20 && byte < 0x7F && byte != '\\';
  }

  static constexpr bool plain_two_bytes(unsigned char lead, unsigned char next) {
    if (lead < 0xC2 || lead > 0xDF || (next & 0xC0) != 0x80) return false;
    const unsigned code_point = (lead & 0x1Fu) << 6 | (next & 0x3Fu);
    return code_point > 0xA0 && code_point != 0xAD && code_point != 0x34F && code_point != 0x61C;
  }

  // The top bit of each byte of `eight` that is not plain ASCII: from 0x80 up, below 0x20, DEL,
  // or the backslash. Each byte is tested in its low seven bits, where no sum carries into the
  // next byte.
  static constexpr std::uint64_t not_plain_ascii(std::uint64_t eight) {
    constexpr std::uint64_t kOnes = 0x0101010101010101, kTops = 0x8080808080808080;
    const std::uint64_t low = eight & ~kTops;
    const std::uint64_t from_space = low + 0x60 * kOnes;  // top set from 0x20 up
    const std::uint64_t del = low + kOnes;                // top set at 0x7F alone
    const std::uint64_t not_backslash = (low ^ '\\' * kOnes) + 0x7F * kOnes;  // top set but at '\\'
    return ~(~eight & from_space & ~del & not_backslash) & kTops;
  }

  // How many of the eight bytes, from the first in memory, are plain ASCII.
  static constexpr std::size_t plain_ascii_run(std::uint64_t eight) {
    static_assert(std::endian::native == std::endian::little ||
                  std::endian::native == std::endian::big);
    const std::uint64_t flagged = not_plain_ascii(eight);
    if constexpr (std::endian::native == std::endian::little) return std::countr_zero(flagged) / 8;
    return std::countl_zero(flagged) / 8;
  }

  // The bounds of the second byte are what rule out overlong forms (E0 80..9F, F0 80..8F),
  // surrogates (ED A0..BF) and code points above U+10FFFF (F4 90..BF).
  Verdict first_byte(unsigned char byte) {
    if (byte < 0x80) {
      const bool control = byte < 0x20 || byte == 0x7F || byte == '\\';
      after_ = control ? After::no_base : after_shown(byte);
      return control ? Verdict::spelled_out : Verdict::shown;
    }
    next_low_ = 0x80;
    next_high_ = 0xBF;
    if (byte >= 0xC2 && byte <= 0xDF) {
      continuations_left_ = 1;
      code_point_ = byte & 0x1Fu;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      continuations_left_ = 2;
      code_point_ = byte & 0x0Fu;
      if (byte == 0xE0) next_low_ = 0xA0;
      if (byte == 0xED) next_high_ = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      continuations_left_ = 3;
      code_point_ = byte & 0x07u;
      if (byte == 0xF0) next_low_ = 0x90;
      if (byte == 0xF4) next_high_ = 0x8F;
    } else {
      after_ = After::no_base;
      return Verdict::spelled_out;  // a continuation byte with nothing to continue, or no lead
    }
    return Verdict::held;
  }

  std::uint32_t code_point_ = 0;
  std::uint8_t continuations_left_ = 0;
  std::uint8_t next_low_ = 0x80, next_high_ = 0xBF;  // the bounds of the next byte
  After after_ = After::word_start;
};

}  // namespace validatequodlet
