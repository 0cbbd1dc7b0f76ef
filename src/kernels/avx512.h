// SPDX-License-Identifier: MIT
// The AVX-512 kernel, written once for two instruction sets: avx512bw.cpp builds
// scan_avx512<false> for AVX-512BW alone, avx512vbmi.cpp scan_avx512<true> for AVX-512BW with
// VBMI, whose byte permutes test a letter rule's set in one table lookup. Two files, so that
// the code for CPUs without VBMI is compiled without it and cannot come to use it.
//
// The block is read as the 64-byte-aligned chunks that overlap it, one aligned load each; the
// first and the last chunk are loaded under a mask of the block's own bytes, so nothing outside
// the block is read and no byte loop runs at either end.
//
// Each chunk gives two 64-bit masks, one bit a byte, combined in general registers:
//   kept: the byte is above 0x20, so surely not whitespace (every whitespace byte is <= 0x20);
//   bad:  the byte is not whitespace and breaks the rule as a word's first byte (exact).
// A byte is a candidate when it is bad and the byte before it is not kept:
//
//   for each step of 8 whole chunks at c (after the block's first chunk):
//     carry = c[-1] > 0x20
//     for each chunk x of the step:
//       candidates |= bad(x) & ~((kept(x) << 1) | carry);  carry = kept(x) >> 63
//     if candidates != 0:                      // a start, or a control byte (0x00..0x08,
//       test the step's chunks exactly         // 0x0E..0x1F) before a bad byte
//   test exactly: the first chunk, the whole chunks after the last step, the last chunk
//
//   testing chunk x exactly, given whether the byte before it is whitespace (space_before):
//     starts = bad(x) & ((space(x) << 1) | space_before)
//     if starts != 0: return the offset of its lowest bit
//
// Every start is a candidate, so a step without candidates holds no start, and every offset
// returned comes from the exact masks: the result is the reference loop's.
//
// What bounds the main loop on Zen 4 is moving masks to general registers: a move from a mask
// register to a general register issues once every two cycles there, and so does a store of a
// mask register to memory, but the two run side by side. So the kept masks go through memory
// (a store and a load back) and the bad masks by a move: 3.2-3.5 cycles a chunk there instead
// of 4. Shifts, ORs and the carry cost next to nothing in general registers, less than shifting
// masks in mask registers, where the shifts compete with the compares.
//
// Included by each of those files inside an anonymous namespace, after its includes and its
// instruction-set pragma: nothing here may have external linkage, and it includes nothing.

// Whether each byte of x is whitespace, exactly. The six whitespace bytes have distinct low
// nibbles, so a 16-entry table T with T[b & 15] == b for them classifies a vector in one
// shuffle: the shuffle gives 0 for bytes >= 0x80, and no other byte finds itself in T.
#define VALIDATEQUODLET_SPACE_LANE \
  ' ', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, '\t', '\n', '\v', '\f', '\r', 0xFF, 0xFF
alignas(64) constexpr unsigned char kSpaceTable[64] = {
    VALIDATEQUODLET_SPACE_LANE, VALIDATEQUODLET_SPACE_LANE, VALIDATEQUODLET_SPACE_LANE,
    VALIDATEQUODLET_SPACE_LANE};
#undef VALIDATEQUODLET_SPACE_LANE

inline std::uint64_t space_mask(__m512i x) {
  return _mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(_mm512_load_si512(kSpaceTable), x), x);
}

// The bytes a letter rule lets begin a word or stand between words, {whitespace, the letter,
// its capital}, as a table for a byte permute: entry j holds the member whose index is j, or
// j ^ 1, which no byte with that index equals; a byte is a member exactly when the table's entry
// for it equals it. The index is a byte's low 6 bits, one 64-byte table, for the letters whose
// members all differ there; i..m share them with whitespace (I..M are 0x49..0x4D, \t..\r
// 0x09..0x0D), so for those it is the low 7 bits, two 64-byte tables.
constexpr bool needs_two_tables(unsigned char letter) { return letter >= 'i' && letter <= 'm'; }

struct LetterTables {
  alignas(64) unsigned char entries[26][128];
};

constexpr LetterTables make_letter_tables() {
  LetterTables tables{};
  for (unsigned letter = 'a'; letter <= 'z'; ++letter) {
    unsigned char* entries = tables.entries[letter - 'a'];
    const unsigned indices = needs_two_tables(static_cast<unsigned char>(letter)) ? 128 : 64;
    for (unsigned j = 0; j < 128; ++j) entries[j] = static_cast<unsigned char>(j ^ 1);
    for (unsigned byte : {0x09u, 0x0Au, 0x0Bu, 0x0Cu, 0x0Du, 0x20u, letter, letter - 0x20}) {
      entries[byte % indices] = static_cast<unsigned char>(byte);
    }
  }
  return tables;
}

alignas(64) constexpr LetterTables kLetterTables = make_letter_tables();

// Each rule's test, as `breaks(among, x)`: the mask of the bytes of x, among the lanes of
// `among`, that are not whitespace and break the rule as a word's first byte.

// No word may begin with a letter: (x | 0x20) - 'a' < 26 (a letter is never whitespace).
struct NoLetterTest {
  __m512i case_bit = _mm512_set1_epi8(0x20);
  __m512i a = _mm512_set1_epi8('a');
  __m512i letters = _mm512_set1_epi8(26);
  __mmask64 breaks(__mmask64 among, __m512i x) const {
    return _mm512_mask_cmplt_epu8_mask(among, _mm512_sub_epi8(_mm512_or_si512(x, case_bit), a),
                                       letters);
  }
};

// Every word must begin with the letter, without VBMI: not whitespace when T[x & 15] ^ x != 0,
// not the letter when (x | 0x20) ^ letter != 0, both at once when their minimum is not 0.
struct LetterShuffleTest {
  __m512i space_table = _mm512_load_si512(kSpaceTable);
  __m512i case_bit = _mm512_set1_epi8(0x20);
  __m512i letter;
  explicit LetterShuffleTest(unsigned char rule_letter)
      : letter(_mm512_set1_epi8(static_cast<char>(rule_letter))) {}
  __mmask64 breaks(__mmask64 among, __m512i x) const {
    const __m512i not_space = _mm512_xor_si512(_mm512_shuffle_epi8(space_table, x), x);
    // (x | case_bit) ^ letter in one ternary-logic operation.
    const __m512i not_letter = _mm512_ternarylogic_epi32(x, case_bit, letter, 0x56);
    const __m512i both = _mm512_min_epu8(not_space, not_letter);
    return _mm512_mask_test_epi8_mask(among, both, both);
  }
};

// Every word must begin with the letter, with VBMI: one lookup in the letter's table (one
// permute, of one or two tables) and one compare. Templates, so that they are compiled only
// where the including file compiles for VBMI.
template <bool kVbmi>
struct LetterPermuteTest {
  static_assert(kVbmi);
  __m512i table;
  explicit LetterPermuteTest(unsigned char letter)
      : table(_mm512_load_si512(kLetterTables.entries[letter - 'a'])) {}
  __mmask64 breaks(__mmask64 among, __m512i x) const {
    return _mm512_mask_cmpneq_epi8_mask(among, _mm512_permutexvar_epi8(x, table), x);
  }
};

template <bool kVbmi>
struct LetterPermute2Test {
  static_assert(kVbmi);
  __m512i low, high;
  explicit LetterPermute2Test(unsigned char letter)
      : low(_mm512_load_si512(kLetterTables.entries[letter - 'a'])),
        high(_mm512_load_si512(kLetterTables.entries[letter - 'a'] + 64)) {}
  __mmask64 breaks(__mmask64 among, __m512i x) const {
    return _mm512_mask_cmpneq_epi8_mask(among, _mm512_permutex2var_epi8(low, x, high), x);
  }
};

// Keeps a mask in a general register where the compiler would otherwise move it back to a mask
// register, or move the same mask to a general register twice.
#if defined(VALIDATEQUODLET_SIMDE)
#define VALIDATEQUODLET_IN_GPR(value) static_cast<void>(value)
#else
#define VALIDATEQUODLET_IN_GPR(value) asm("" : "+r"(value))
#endif

constexpr std::size_t kChunk = 64;
constexpr std::size_t kStepChunks = 8;
constexpr std::size_t kStep = kStepChunks * kChunk;
constexpr std::uint64_t kAllLanes = ~std::uint64_t{0};

// The lanes of `among` of the 64-byte-aligned chunk at `chunk`, 0 in the others, which are
// not read.
inline __m512i load_chunk(const unsigned char* chunk, std::uint64_t among) {
  return _mm512_maskz_loadu_epi8(among, chunk);
}

// The starts of offending words among the lanes `among` (contiguous) of the chunk at `chunk`,
// exactly, given whether the byte before the first of those lanes is whitespace.
template <typename Test>
std::uint64_t exact_starts(const unsigned char* chunk, std::uint64_t among, bool space_before,
                           const Test& test) {
  const __m512i x = load_chunk(chunk, among);
  std::uint64_t space = space_mask(x);
  std::uint64_t bad = test.breaks(among, x);
  VALIDATEQUODLET_IN_GPR(space);
  VALIDATEQUODLET_IN_GPR(bad);
  // The lanes below the first of `among` all stand for the byte before it.
  const std::uint64_t below = (among & (0 - among)) - 1;
  const std::uint64_t before = 0 - std::uint64_t{space_before};
  space = (space & ~below) | (below & before);
  return bad & ((space << 1) | (before & 1));
}

// Whether the step of 8 whole chunks at `step`, which is not the block's first chunk, may hold
// a start.
template <typename Test>
bool has_candidates(const unsigned char* step, const Test& test) {
  VALIDATEQUODLET_MCA_BEGIN("avx512 512");
  const __m512i space_bound = _mm512_set1_epi8(0x20);
  // The kept masks' way to general registers: a mask store here, a load back.
  volatile __mmask64 kept_masks[kStepChunks];
  std::uint64_t candidates = 0;
  std::uint64_t carry = step[-1] > 0x20;
#pragma GCC unroll 8
  for (std::size_t i = 0; i < kStepChunks; ++i) {
    const __m512i x = _mm512_load_si512(step + i * kChunk);
    kept_masks[i] = _mm512_cmpgt_epu8_mask(x, space_bound);
    std::uint64_t bad = test.breaks(kAllLanes, x);
    VALIDATEQUODLET_IN_GPR(bad);
    const std::uint64_t kept = kept_masks[i];
    candidates |= bad & ~((kept << 1) | carry);
    carry = kept >> 63;
    // Keeps each chunk's arithmetic next to its masks: otherwise GCC computes all the masks
    // first and runs out of general registers. And keeps the carry a plain shift: otherwise
    // clang joins it to the next chunk's shift in one double shift (shrd), slow on Zen 4.
    VALIDATEQUODLET_IN_GPR(candidates);
    VALIDATEQUODLET_IN_GPR(carry);
  }
  VALIDATEQUODLET_MCA_END("avx512 512");
  return candidates != 0;
}

// The first start in the whole chunks [first, last), each tested exactly, or nullptr. The
// block's bytes begin before `first`.
template <typename Test>
const unsigned char* first_exact_start(const unsigned char* first, const unsigned char* last,
                                       const Test& test) {
  for (const unsigned char* chunk = first; chunk != last; chunk += kChunk) {
    const std::uint64_t starts = exact_starts(chunk, kAllLanes, is_space(chunk[-1]), test);
    if (starts != 0) return chunk + __builtin_ctzll(starts);
  }
  return nullptr;
}

template <typename Test>
std::size_t scan_with(const unsigned char* block, std::size_t size, bool after_space,
                      const Test& test) {
  if (size == 0) return 0;
  const std::size_t skipped = reinterpret_cast<std::uintptr_t>(block) % kChunk;
  const unsigned char* chunk = block - skipped;
  const std::size_t spanned = skipped + size;  // from the first chunk's start to the block's end
  // The first chunk, from the block's first byte, to its last if the block ends in it.
  std::uint64_t among = kAllLanes << skipped;
  if (spanned <= kChunk) among &= kAllLanes >> (kChunk - spanned);
  std::uint64_t starts = exact_starts(chunk, among, after_space, test);
  if (starts != 0) return __builtin_ctzll(starts) - skipped;
  if (spanned <= kChunk) return size;
  const unsigned char* const end = block + size;
  chunk += kChunk;
  for (; static_cast<std::size_t>(end - chunk) >= kStep; chunk += kStep) {
    if (has_candidates(chunk, test)) {
      if (const unsigned char* hit = first_exact_start(chunk, chunk + kStep, test))
        return hit - block;
    }
  }
  const unsigned char* const last_whole = chunk + (end - chunk) / kChunk * kChunk;
  if (const unsigned char* hit = first_exact_start(chunk, last_whole, test)) return hit - block;
  if (last_whole == end) return size;
  // The last chunk, to the block's last byte.
  starts = exact_starts(last_whole, kAllLanes >> (kChunk - (end - last_whole)),
                        is_space(last_whole[-1]), test);
  return starts != 0 ? last_whole + __builtin_ctzll(starts) - block : size;
}

// The whole kernel: the rule's test, then the scan. `kVbmi`: the including file compiles for
// AVX512VBMI.
template <bool kVbmi>
std::size_t scan_avx512(const unsigned char* block, std::size_t size, bool after_space, Rule rule) {
  if (!is_letter_rule(rule)) return scan_with(block, size, after_space, NoLetterTest{});
  if constexpr (kVbmi) {
    if (needs_two_tables(rule.letter)) {
      return scan_with(block, size, after_space, LetterPermute2Test<kVbmi>(rule.letter));
    }
    return scan_with(block, size, after_space, LetterPermuteTest<kVbmi>(rule.letter));
  } else {
    return scan_with(block, size, after_space, LetterShuffleTest(rule.letter));
  }
}
