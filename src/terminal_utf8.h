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

namespace validatequodlet {

// Shown as they are: printable ASCII but the backslash, and well-formed UTF-8 characters from
// U+00A0 up, but the bidirectional controls. Spelled out, each byte as \xHH: the C0 controls, DEL
// and the backslash; the C1 controls in UTF-8 form (U+0080..U+009F), which many UTF-8 terminals
// obey; the bidirectional controls (U+061C, U+200E, U+200F, U+202A..U+202E, U+2066..U+2069),
// which make a terminal that reorders text draw the rest of the line reversed; and every byte
// from 0x80 up that is not part of a well-formed sequence: overlong forms, surrogates, code
// points above U+10FFFF, 0xC0, 0xC1, 0xF5..0xFF, stray continuation bytes, and the bytes of a
// character cut short, whose first byte a terminal would otherwise take with what follows.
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
  // and two-byte characters but the controls among them (U+0080..U+009F, U+061C). Between
  // characters these are shown as they are, so they are skipped over without being stepped,
  // ASCII eight bytes at a time.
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

  // True when no character is unfinished: the next byte starts one.
  bool between_characters() const { return continuations_left_ == 0; }

  Verdict step(unsigned char byte) {
    if (continuations_left_ == 0) return first_byte(byte);
    if (byte < next_low_ || byte > next_high_) {
      continuations_left_ = 0;
      return Verdict::cut_short;
    }
    code_point_ = code_point_ << 6 | (byte & 0x3Fu);
    next_low_ = 0x80;
    next_high_ = 0xBF;
    if (--continuations_left_ > 0) return Verdict::held;
    return spelled_out(code_point_) ? Verdict::spelled_out : Verdict::shown;
  }

  // Forgets an unfinished character, as at the end of a word.
  void reset() { continuations_left_ = 0; }

 private:
  static constexpr bool spelled_out(std::uint32_t code_point) {
    return code_point <= 0x9F || code_point == 0x061C || code_point == 0x200E ||
           code_point == 0x200F || (code_point >= 0x202A && code_point <= 0x202E) ||
           (code_point >= 0x2066 && code_point <= 0x2069);
  }

  static constexpr bool plain_ascii(unsigned char byte) {
    return byte >= 0x20 && byte < 0x7F && byte != '\\';
  }

  static constexpr bool plain_two_bytes(unsigned char lead, unsigned char next) {
    return lead >= 0xC2 && lead <= 0xDF && (next & 0xC0) == 0x80 &&
           (lead != 0xC2 || next >= 0xA0) && (lead != 0xD8 || next != 0x9C);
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
      return Verdict::spelled_out;  // a continuation byte with nothing to continue, or no lead
    }
    return Verdict::held;
  }

  std::uint32_t code_point_ = 0;
  std::uint8_t continuations_left_ = 0;
  std::uint8_t next_low_ = 0x80, next_high_ = 0xBF;  // the bounds of the next byte
};

}  // namespace validatequodlet
