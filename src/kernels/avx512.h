// SPDX-License-Identifier: MIT
// The AVX-512 kernel, written once for two instruction sets: avx512bw.cpp builds it for
// AVX-512BW alone, avx512vbmi.cpp for AVX-512BW with VBMI, whose two-table byte permute tests a
// letter rule's set in one lookup. Two files, so that the code for CPUs without VBMI is compiled
// without it and cannot come to use it. The candidate kernel candidates/avx512bw_kmask.cpp builds
// it for AVX-512BW with rules of its own.
//
// The block is read as the aligned chunks (64 bytes) that overlap it; the first and
// the last chunk are loaded under a mask of the block's own bytes, so nothing outside the block is
// read and no byte loop runs at either end. The main loop tests groups of 8 whole chunks with a
// filter kept in vector registers, one branch a group; a group the filter flags is tested again
// exactly:
//
//   for each group of 8 whole chunks (after the block's first chunk):
//     flagged = 0
//     for each chunk x of the group, with p = the chunk's bytes one before x (an unaligned load):
//       flagged |= hits_of(p, x): bad(x) and not kept(p)
//     if any lane of flagged is marked:   // a start, or a control byte (0x00..0x08,
//       test the group's chunks exactly   // 0x0E..0x1F) before a bad byte
//   test exactly: the first chunk, the whole chunks after the last group, the last chunk
//
//   kept(p): p > 0x20, so surely not whitespace (every whitespace byte is <= 0x20): the top bit
//            of p + 0x5F, saturating
//   bad(x):  x is not whitespace and breaks the rule as a word's first byte, exactly
//
//   testing chunk x exactly, given whether the byte before it is whitespace (space_before):
//     starts = bad(x) & ((space(x) << 1) | space_before)       (64-bit masks)
//     if starts != 0: return the offset of its lowest bit
//
// Every start is flagged, so a group without a flag holds no start, and every offset returned
// comes from the exact masks: the result is the reference loop's.
//
// The filter stays in vector registers because what bounds mask-based forms is moving masks: a
// compare into a mask register, or a mask moved to a general register, issues once a cycle or
// less on the cores measured, against two to four vector operations a cycle. Per 64 bytes the
// filter takes two loads and four (a letter rule, VBMI), five (the no-letter rule) or seven (a
// letter rule without VBMI) vector operations.
//
// Included by each of those files inside an anonymous namespace, after its includes and its
// instruction-set pragma: nothing here may have external linkage, and it includes nothing.

// The 512-bit registers the kernel is built for, and the operations it uses on them.
constexpr std::size_t kChunk = 64;
#define VALIDATEQUODLET_AVX512_GROUP "avx512 512"  // the llvm-mca region: kGroup bytes
struct W {
  using Vector = __m512i;
  static Vector load(const unsigned char* p) { return _mm512_load_si512(p); }
  static Vector loadu(const unsigned char* p) { return _mm512_loadu_si512(p); }
  static Vector load_lanes(std::uint64_t among, const unsigned char* p) {
    return _mm512_maskz_loadu_epi8(among, p);
  }
  static Vector set1(int byte) { return _mm512_set1_epi8(static_cast<char>(byte)); }
  static Vector zero() { return _mm512_setzero_si512(); }
  static Vector bit_or(Vector a, Vector b) { return _mm512_or_si512(a, b); }
  static Vector bit_xor(Vector a, Vector b) { return _mm512_xor_si512(a, b); }
  static Vector sub(Vector a, Vector b) { return _mm512_sub_epi8(a, b); }
  static Vector adds(Vector a, Vector b) { return _mm512_adds_epu8(a, b); }
  static Vector subs(Vector a, Vector b) { return _mm512_subs_epu8(a, b); }
  static Vector min(Vector a, Vector b) { return _mm512_min_epu8(a, b); }
  static Vector shuffle(Vector table, Vector x) { return _mm512_shuffle_epi8(table, x); }
  template <unsigned kImmediate>
  static Vector ternary(Vector a, Vector b, Vector c) {
    return _mm512_ternarylogic_epi32(a, b, c, kImmediate);
  }
  static std::uint64_t equal(Vector a, Vector b) { return _mm512_cmpeq_epi8_mask(a, b); }
  static std::uint64_t at_most(Vector a, Vector b) { return _mm512_cmple_epu8_mask(a, b); }
  static std::uint64_t below_among(std::uint64_t among, Vector a, Vector b) {
    return _mm512_mask_cmplt_epu8_mask(among, a, b);
  }
  static std::uint64_t nonzero_among(std::uint64_t among, Vector a) {
    return _mm512_mask_test_epi8_mask(among, a, a);
  }
  static std::uint64_t nonzero(Vector a) { return _mm512_test_epi8_mask(a, a); }
  static std::uint64_t top_bits(Vector a) { return _mm512_movepi8_mask(a); }
};
using Vector = W::Vector;
constexpr std::uint64_t kAllLanes = ~std::uint64_t{0} >> (64 - kChunk);

// Whether each byte of x is whitespace, exactly. The six whitespace bytes have distinct low
// nibbles, so a 16-entry table T with T[b & 15] == b for them classifies a vector in one
// shuffle: the shuffle gives 0 for bytes >= 0x80, and no other byte finds itself in T.
#define VALIDATEQUODLET_SPACE_LANE \
  ' ', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, '\t', '\n', '\v', '\f', '\r', 0xFF, 0xFF
alignas(64) constexpr unsigned char kSpaceTable[64] = {
    VALIDATEQUODLET_SPACE_LANE, VALIDATEQUODLET_SPACE_LANE, VALIDATEQUODLET_SPACE_LANE,
    VALIDATEQUODLET_SPACE_LANE};
#undef VALIDATEQUODLET_SPACE_LANE

inline std::uint64_t spaces_in(Vector x) {
  return W::equal(W::shuffle(W::load(kSpaceTable), x), x);
}

// Each rule's tests, as
//   breaks(among, x): the mask of the bad bytes of x among the lanes of `among` (exact);
//   fold_pair(flagged, before0, x0, before1, x1): `flagged` with the hits of two chunks x also
//                     marked, hits_of(before, x) being the lanes where x is bad and the byte
//                     before it (in `before`) is not kept;
//   any(flagged):     whether some lane is marked (its top bit set, or for LetterShuffleTest,
//                     not 0).

// Ternary logic (vpternlog) as an expression of its operands: kA, kB and kC are the truth
// tables of its first, second and third operand, so that an expression of them, such as
// kA | (kB & ~kC), is the operation's immediate for that expression.
constexpr unsigned kA = 0xF0, kB = 0xCC, kC = 0xAA;
template <unsigned kExpression>
inline Vector ternary_logic(Vector a, Vector b, Vector c) {
  return W::ternary<kExpression & 0xFF>(a, b, c);
}

// The byte before counts as kept, surely no whitespace, when it is above 0x20: the top bit of
// before + 0x5F, saturating.
inline Vector kept_of(Vector before) { return W::adds(before, W::set1(0x5F)); }

inline bool any_top_bit(Vector flagged) { return W::top_bits(flagged) != 0; }

// No word may begin with a letter: (x | 0x20) - 'a' < 26 (a letter is never whitespace).
struct NoLetterTest {
  Vector case_bit = W::set1(0x20);
  Vector a = W::set1('a');
  Vector letters = W::set1(26);
  // y + 0x66 saturating has its top bit exactly when y >= 26: not a letter.
  Vector not_letter_bound = W::set1(0x66);
  std::uint64_t breaks(std::uint64_t among, Vector x) const {
    return W::below_among(among, W::sub(W::bit_or(x, case_bit), a), letters);
  }
  // flagged | hits_of(before, x), in one operation with the hits.
  Vector fold(Vector flagged, Vector before, Vector x) const {
    const Vector not_letter = W::adds(W::sub(W::bit_or(x, case_bit), a), not_letter_bound);
    return ternary_logic<kA | (~kB & ~kC)>(flagged, not_letter, kept_of(before));
  }
  Vector fold_pair(Vector flagged, Vector before0, Vector x0, Vector before1, Vector x1) const {
    return fold(fold(flagged, before0, x0), before1, x1);
  }
  bool any(Vector flagged) const { return any_top_bit(flagged); }
};

// Every word must begin with the letter, without VBMI: not whitespace when T[x & 15] ^ x != 0,
// not the letter when (x | 0x20) ^ letter != 0, both at once when their minimum is not 0. The
// filter stays in that form, "not 0": the byte before is not kept when 0x21 - before,
// saturating, is not 0, and a lane is marked when the minimum of all three is not 0.
struct LetterShuffleTest {
  Vector space_table = W::load(kSpaceTable);
  Vector case_bit = W::set1(0x20);
  Vector kept_bound = W::set1(0x21);
  Vector letter;
  explicit LetterShuffleTest(unsigned char rule_letter) : letter(W::set1(rule_letter)) {}
  Vector not_space(Vector x) const { return W::bit_xor(W::shuffle(space_table, x), x); }
  Vector not_letter(Vector x) const { return ternary_logic<(kA | kB) ^ kC>(x, case_bit, letter); }
  Vector bad(Vector x) const {
    return W::min(not_space(x), not_letter(x));  // not 0 exactly where x is bad
  }
  std::uint64_t breaks(std::uint64_t among, Vector x) const {
    const Vector both = bad(x);
    return W::nonzero_among(among, both);
  }
  Vector hits_of(Vector before, Vector x) const {
    return W::min(bad(x), W::subs(kept_bound, before));
  }
  Vector fold_pair(Vector flagged, Vector before0, Vector x0, Vector before1, Vector x1) const {
    return ternary_logic<kA | kB | kC>(flagged, hits_of(before0, x0), hits_of(before1, x1));
  }
  bool any(Vector flagged) const { return W::nonzero(flagged) != 0; }
};

// The permute tests' tables, one for each letter and one for the no-letter rule: for each of the
// 128 byte values below 0x80, 0x80 if the byte is not whitespace and breaks the rule as a word's
// first byte, else 0.
struct PermuteTables {
  alignas(64) unsigned char letters[26][128];
  alignas(64) unsigned char no_letter[128];
};

constexpr PermuteTables make_permute_tables() {
  PermuteTables tables{};
  for (unsigned j = 0; j < 128; ++j) {
    const unsigned char byte = static_cast<unsigned char>(j);
    for (unsigned char letter = 'a'; letter <= 'z'; ++letter) {
      const bool bad = !is_space(byte) && breaks_rule(letter_rule(letter), byte);
      tables.letters[letter - 'a'][j] = bad ? 0x80 : 0;
    }
    tables.no_letter[j] = breaks_rule(no_letter_rule(), byte) ? 0x80 : 0;
  }
  return tables;
}

alignas(64) constexpr PermuteTables kPermuteTables = make_permute_tables();

// The rules with VBMI: one lookup in a 128-entry table whose top bit marks the bytes below 0x80
// that are bad; kHighBytesBad says whether the bytes from 0x80 are (under every letter rule) or
// not (under the no-letter rule), so that a byte x is bad exactly when the top bit of
// table[x & 0x7F] | x, or of table[x & 0x7F] & ~x, is set. Two chunks' flags are folded into
// the running ones by one ternary-logic operation. A template on kVbmi, so that it is compiled
// only where the including file compiles for VBMI.
template <bool kVbmi, bool kHighBytesBad>
struct PermuteTest {
  static_assert(kVbmi);
  Vector low, high;
  explicit PermuteTest(const unsigned char* table)
      : low(W::load(table)), high(W::load(table + 64)) {}
  Vector lookup(Vector x) const { return _mm512_permutex2var_epi8(low, x, high); }
  // The top bit set where x is bad: T | x, or T & ~x.
  Vector bad(Vector x) const {
    return ternary_logic < kHighBytesBad ? kA | kB : kA & ~kB > (lookup(x), x, x);
  }
  std::uint64_t breaks(std::uint64_t among, Vector x) const { return W::top_bits(bad(x)) & among; }
  // bad(x) & ~kept(before) in one operation: (T | x) & ~kept, or T & ~x & ~kept.
  Vector hits_of(Vector before, Vector x) const {
    return ternary_logic < kHighBytesBad ? (kA | kB) & ~kC
                                         : kA & ~kB & ~kC > (lookup(x), x, kept_of(before));
  }
  Vector fold_pair(Vector flagged, Vector before0, Vector x0, Vector before1, Vector x1) const {
    return ternary_logic<kA | kB | kC>(flagged, hits_of(before0, x0), hits_of(before1, x1));
  }
  bool any(Vector flagged) const { return any_top_bit(flagged); }
};

// Keeps a mask in a general register where the compiler would otherwise move it back to a mask
// register, or move the same mask to a general register twice.
#if defined(VALIDATEQUODLET_SIMDE)
#define VALIDATEQUODLET_IN_GPR(value) static_cast<void>(value)
#else
#define VALIDATEQUODLET_IN_GPR(value) asm("" : "+r"(value))
#endif

constexpr std::size_t kGroupChunks = 8;
constexpr std::size_t kGroup = kGroupChunks * kChunk;

// The lanes of `among` of the aligned chunk at `chunk`, 0 in the others, which are
// not read.
inline Vector load_chunk(const unsigned char* chunk, std::uint64_t among) {
  return W::load_lanes(among, chunk);
}

// The starts of offending words among the lanes `among` (contiguous) of the chunk at `chunk`,
// exactly, given whether the byte before the first of those lanes is whitespace.
template <typename Test>
std::uint64_t exact_starts(const unsigned char* chunk, std::uint64_t among, bool space_before,
                           const Test& test) {
  const Vector x = load_chunk(chunk, among);
  std::uint64_t space = spaces_in(x);
  std::uint64_t bad = test.breaks(among, x);
  VALIDATEQUODLET_IN_GPR(space);
  VALIDATEQUODLET_IN_GPR(bad);
  // The lanes below the first of `among` all stand for the byte before it.
  const std::uint64_t below = (among & (0 - among)) - 1;
  const std::uint64_t before = 0 - std::uint64_t{space_before};
  space = (space & ~below) | (below & before);
  return bad & ((space << 1) | (before & 1));
}

// Whether the group of 8 whole chunks at `group`, which is not the block's first chunk, may
// hold a start.
template <typename Test>
bool has_candidates(const unsigned char* group, const Test& test) {
  Vector flagged = W::zero();
  VALIDATEQUODLET_MCA_BEGIN(VALIDATEQUODLET_AVX512_GROUP);
#pragma GCC unroll 4
  for (std::size_t i = 0; i < kGroupChunks; i += 2) {
    const unsigned char* chunk = group + i * kChunk;
    const Vector x0 = W::load(chunk);
    const Vector x1 = W::load(chunk + kChunk);
    flagged = test.fold_pair(flagged, W::loadu(chunk - 1), x0, W::loadu(chunk + kChunk - 1), x1);
  }
  const bool any = test.any(flagged);
  VALIDATEQUODLET_MCA_END(VALIDATEQUODLET_AVX512_GROUP);
  return any;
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
  std::uint64_t among = (kAllLanes << skipped) & kAllLanes;
  if (spanned <= kChunk) among &= kAllLanes >> (kChunk - spanned);
  std::uint64_t starts = exact_starts(chunk, among, after_space, test);
  if (starts != 0) return __builtin_ctzll(starts) - skipped;
  if (spanned <= kChunk) return size;
  const unsigned char* const end = block + size;
  chunk += kChunk;
  for (; static_cast<std::size_t>(end - chunk) >= kGroup; chunk += kGroup) {
    if (has_candidates(chunk, test)) {
      if (const unsigned char* hit = first_exact_start(chunk, chunk + kGroup, test))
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
  if constexpr (kVbmi) {
    if (!is_letter_rule(rule)) {
      return scan_with(block, size, after_space,
                       PermuteTest<kVbmi, false>(kPermuteTables.no_letter));
    }
    return scan_with(block, size, after_space,
                     PermuteTest<kVbmi, true>(kPermuteTables.letters[rule.letter - 'a']));
  }
  if (!is_letter_rule(rule)) return scan_with(block, size, after_space, NoLetterTest{});
  return scan_with(block, size, after_space, LetterShuffleTest(rule.letter));
}

// The word-end finder's view of AVX-512 (word_end.h).
struct Avx512Lanes {
  static constexpr std::size_t kWidth = kChunk;
  static constexpr std::size_t kStepChunks = 4;
  static constexpr unsigned kBitsPerLane = 1;
  using Vector = W::Vector;
  static Vector load(const unsigned char* chunk) { return W::load(chunk); }
  static Vector load_lanes(const unsigned char* chunk, std::size_t first, std::size_t end) {
    return load_chunk(chunk, (kAllLanes << first) & (kAllLanes >> (kChunk - end)));
  }
  static std::uint64_t space_mask(Vector x) { return spaces_in(x); }
  static Vector min(Vector a, Vector b) { return W::min(a, b); }
  static bool any_at_most_0x20(Vector x) { return W::at_most(x, W::set1(0x20)) != 0; }
};
