// SPDX-License-Identifier: MIT
// Every scan kernel built into the program, their builds over SIMDe and the reference loop,
// against one naive oracle written here. The sweeps are sized from each kernel's group (the
// bytes one step of its main loop tests), so that every case lands on every lane of every
// vector of a group, in the group loop and in the head and tail around it; blocks sit flush
// against inaccessible pages, so that a read outside a block faults at once.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>  // VirtualAlloc
#else
#include <sys/mman.h>
#include <unistd.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <cctype>  // std::isspace, std::tolower: the C locale, which the program never changes
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bytes.h"
#include "candidates.h"
#include "cpu.h"
#include "kernels/kernel.h"
#include "kernels/kernels.h"
#include "plan.h"
#if VALIDATEQUODLET_SIMDE_KERNELS
#include "simde_kernels.h"
#endif

namespace validatequodlet {

// Test names and failures show the kernel by name.
void PrintTo(const ScanKernel& kernel, std::ostream* out) { *out << kernel.name; }

namespace {

// The oracle: split at C-locale whitespace, test each word's first byte as the C library folds
// it. The offset of the first offending word start, or text.size(); `after_space` tells
// whether the byte before the text was whitespace.
std::size_t naive_offending_word(std::string_view text, Rule rule, bool after_space = true) {
  bool follows_space = after_space;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    const bool space = std::isspace(byte) != 0;
    if (follows_space && !space) {
      const int folded = std::tolower(byte);
      const bool breaks =
          is_letter_rule(rule) ? folded != rule.letter : folded >= 'a' && folded <= 'z';
      if (breaks) return i;
    }
    follows_space = space;
  }
  return text.size();
}

// What this CPU offers, asked of the CPU itself with cpuid, and whether the system saves the
// registers (xgetbv): independent of the program's own decoding, so that a kernel the program
// wrongly leaves out still runs here and the disagreement fails a test. Works under an emulator
// too, which answers cpuid for the CPU it emulates.
bool cpu_offers(int feature_index) {
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || (ecx & bit_OSXSAVE) == 0) return false;
  const bool avx = (ecx & bit_AVX) != 0;
  unsigned saved_low, saved_high;
  __asm__("xgetbv" : "=a"(saved_low), "=d"(saved_high) : "c"(0));
  const bool avx_state = avx && (saved_low & 0x06) == 0x06;           // SSE and AVX registers
  const bool avx512_state = avx_state && (saved_low & 0xE6) == 0xE6;  // and mask and ZMM ones
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  const bool avx512f = avx512_state && (ebx & bit_AVX512F) != 0;
  const std::string_view name = feature_name(feature_index);
  if (name == "avx2") return avx_state && (ebx & bit_AVX2) != 0;
  if (name == "bmi1") return (ebx & bit_BMI) != 0;
  if (name == "bmi2") return (ebx & bit_BMI2) != 0;
  if (name == "avx512f") return avx512f;
  if (name == "avx512bw") return avx512f && (ebx & bit_AVX512BW) != 0;
  if (name == "avx512vbmi") return avx512f && (ecx & bit_AVX512VBMI) != 0;
  ADD_FAILURE() << "no test knows how to ask the CPU for " << name;
#else
  static_cast<void>(feature_index);
#endif
  return false;
}

// The features of `needs` that this CPU lacks.
CpuFeatures lacking(CpuFeatures needs) {
  CpuFeatures missing;
  for (int i = 0; i < CpuFeatures::kCount; ++i) {
    if ((needs.bits >> i & 1) != 0 && !cpu_offers(i)) missing.bits |= 1u << i;
  }
  return missing;
}

std::string names_of(CpuFeatures features) {
  std::string names;
  for (int i = 0; i < CpuFeatures::kCount; ++i) {
    if ((features.bits >> i & 1) != 0) {
      if (!names.empty()) names += ' ';
      names += feature_name(i);
    }
  }
  return names;
}

std::vector<ScanKernel> copies(std::span<const ScanKernel* const> kernels) {
  std::vector<ScanKernel> copied;
  for (const ScanKernel* kernel : kernels) copied.push_back(*kernel);
  return copied;
}

// The kernels built into the program, the candidates, and the byte loop that handles the bytes
// around a hit in every kernel (no group of its own).
std::vector<ScanKernel> compiled_and_reference() {
  std::vector<ScanKernel> kernels = copies(kernels::every_kernel());
  kernels.push_back({"reference", {}, 1, scan_byte_by_byte, word_length_byte_by_byte});
  return kernels;
}

std::vector<Rule> all_rules() {
  std::vector<Rule> rules{no_letter_rule()};
  for (unsigned char letter = 'a'; letter <= 'z'; ++letter) rules.push_back(letter_rule(letter));
  return rules;
}

std::string rule_name(Rule rule) {
  return is_letter_rule(rule) ? std::string("letter ") + static_cast<char>(rule.letter)
                              : "no letter";
}

// A clean word for `rule` and a word start that breaks it.
char clean_start(Rule rule) { return is_letter_rule(rule) ? static_cast<char>(rule.letter) : '7'; }
char breaking_start(Rule rule) {
  return is_letter_rule(rule) ? (rule.letter == 'b' ? 'c' : 'b') : 'Z';
}

// Clean words for `rule`, `size` bytes, ending in whitespace.
std::string filler(std::size_t size, Rule rule) {
  std::string text(size, ' ');
  for (std::size_t i = 0; i + 1 < size; ++i) {
    if (i % 4 != 3) text[i] = clean_start(rule);
  }
  return text;
}

// Memory between two inaccessible pages. A block placed flush against either page makes any
// read past that end of it fault.
class GuardedBuffer {
 public:
#ifdef _WIN32
  explicit GuardedBuffer(std::size_t capacity) {
    SYSTEM_INFO system{};
    ::GetSystemInfo(&system);
    page_ = system.dwPageSize;
    usable_ = (capacity + page_ - 1) / page_ * page_;
    void* memory =
        ::VirtualAlloc(nullptr, usable_ + 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (memory == nullptr) throw std::runtime_error("VirtualAlloc failed");
    base_ = static_cast<unsigned char*>(memory);
    DWORD before = 0;
    ::VirtualProtect(base_, page_, PAGE_NOACCESS, &before);
    ::VirtualProtect(base_ + page_ + usable_, page_, PAGE_NOACCESS, &before);
  }
  ~GuardedBuffer() { ::VirtualFree(base_, 0, MEM_RELEASE); }
#else
  explicit GuardedBuffer(std::size_t capacity) {
    page_ = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    usable_ = (capacity + page_ - 1) / page_ * page_;
    void* memory = ::mmap(nullptr, usable_ + 2 * page_, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::runtime_error("mmap failed");
    base_ = static_cast<unsigned char*>(memory);
    ::mprotect(base_, page_, PROT_NONE);
    ::mprotect(base_ + page_ + usable_, page_, PROT_NONE);
  }
  ~GuardedBuffer() { ::munmap(base_, usable_ + 2 * page_); }
#endif
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  // A copy of `bytes` ending where the page after it starts (so at every alignment, as sizes
  // vary), or starting where the page before it ends.
  const unsigned char* flush_against_end(std::string_view bytes) {
    return place(base_ + page_ + usable_ - bytes.size(), bytes);
  }
  const unsigned char* flush_against_start(std::string_view bytes) {
    return place(base_ + page_, bytes);
  }

 private:
  const unsigned char* place(unsigned char* at, std::string_view bytes) {
    if (bytes.size() > usable_) throw std::length_error("block larger than the guarded buffer");
    std::copy(bytes.begin(), bytes.end(), at);
    return at;
  }

  std::size_t page_ = 0, usable_ = 0;
  unsigned char* base_ = nullptr;
};

class Kernel : public ::testing::TestWithParam<ScanKernel> {
 protected:
  void SetUp() override {
    if (const CpuFeatures missing = lacking(GetParam().needs); missing.bits != 0) {
      GTEST_SKIP() << "kernel " << GetParam().name << " not run: this CPU lacks "
                   << names_of(missing);
    }
  }

  std::size_t group() const { return GetParam().group_size; }

  // The kernel over `text` cut into blocks of `block_size` (0: the whole text as one block),
  // each placed against a guard page and given the whitespace flag of the byte before it;
  // every block's answer must be the oracle's.
  void expect_oracle(std::string_view text, Rule rule, std::size_t block_size,
                     const std::string& what) {
    if (text.empty()) {
      ASSERT_EQ(GetParam().scan(guarded_.flush_against_end(text), 0, true, rule), 0u) << what;
    }
    if (block_size == 0) block_size = std::max<std::size_t>(text.size(), 1);
    for (std::size_t start = 0, index = 0; start < text.size(); start += block_size, ++index) {
      const std::string_view block = text.substr(start, block_size);
      const bool after_space =
          start == 0 || std::isspace(static_cast<unsigned char>(text[start - 1])) != 0;
      const unsigned char* placed =
          index % 2 == 0 ? guarded_.flush_against_end(block) : guarded_.flush_against_start(block);
      ASSERT_EQ(GetParam().scan(placed, block.size(), after_space, rule),
                naive_offending_word(block, rule, after_space))
          << what << ", " << rule_name(rule) << ", blocks of " << block_size << ", block at "
          << start << " of " << text.size() << (after_space ? " after whitespace" : "");
    }
  }

  // The whole text, then blocks ending at either side of a group's size.
  void expect_oracle_whole_and_split(std::string_view text, Rule rule, const std::string& what) {
    expect_oracle(text, rule, 0, what);
    for (const std::size_t block_size : {group() - 1, group(), group() + 1}) {
      if (block_size > 0) expect_oracle(text, rule, block_size, what);
      if (HasFatalFailure()) return;
    }
  }

  GuardedBuffer guarded_{64 * 1024};
};

// Each of these, planted after clean words, is tested at every offset through two groups and
// a bit, with more than a group of clean words after it.
const std::string kTinyCases[] = {
    "b",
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
    // High bytes whose low seven bits are letters (A, z): still not letters.
    "\xC1",
    "\xFA",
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
    "aa aa b",
    "      b",
    std::string("a \0b", 4),
    std::string("\0", 1),
};

// A case written for the letter a, for the letter rule `rule` instead: a and A become its letter.
std::string for_rule(std::string body, Rule rule) {
  if (!is_letter_rule(rule)) return body;
  for (char& c : body) {
    if (c == 'a' || c == 'A') c = static_cast<char>(rule.letter - (c == 'A' ? 0x20 : 0));
  }
  return body;
}

TEST_P(Kernel, tiny_cases_at_every_offset_through_two_groups) {
  const std::size_t span = 2 * group() + 64;
  for (const bool letter : {true, false}) {
    for (const std::string& tiny : kTinyCases) {
      for (std::size_t offset = 0; offset <= span; ++offset) {
        // Letters that kernels test each in their own way, in turn: a, m (whose capital shares
        // its low bits with a whitespace byte) and z.
        const Rule rule = letter ? letter_rule("amz"[offset / 3 % 3]) : no_letter_rule();
        const std::string body = for_rule(tiny, rule);
        const std::string text = filler(offset, rule) + body + filler(group() + 2, rule);
        // The whole text, and one of the splits around a group's size, in turn.
        const std::size_t split = group() + offset % 3 - 1;
        const std::string what = "case '" + body + "' at " + std::to_string(offset);
        expect_oracle(text, rule, 0, what);
        if (split > 0) expect_oracle(text, rule, split, what);
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST_P(Kernel, cases_at_every_distance_from_the_end_of_a_block) {
  const std::size_t length = 3 * group() + 128;
  for (const Rule rule : {letter_rule('a'), no_letter_rule()}) {
    for (const std::string body : {"b", "a\rb", "1 Z", "a\vB", "  z a"}) {
      for (std::size_t distance = 0; distance <= group() + 64; ++distance) {
        std::string text = filler(length, rule);
        text.replace(length - distance - body.size(), body.size(), body);
        expect_oracle_whole_and_split(
            text, rule,
            "case '" + body + "' " + std::to_string(distance) + " bytes before the end");
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Every byte value, under every rule, as a word start after whitespace and as the byte before
// a breaking one, deep inside the group loop and at a lane that moves with the byte and rule.
TEST_P(Kernel, every_byte_value_under_every_rule_inside_the_group_loop) {
  const std::vector<Rule> rules = all_rules();
  for (std::size_t r = 0; r < rules.size(); ++r) {
    const Rule rule = rules[r];
    for (int value = 0; value < 256; ++value) {
      const char byte = static_cast<char>(value);
      const std::size_t at = group() + 1 + (static_cast<std::size_t>(value) * 7 + r * 13) % group();
      std::string text = filler(3 * group() + 64, rule);
      const std::string as_start = {' ', byte, ' '};
      expect_oracle(text.replace(at - 1, 3, as_start), rule, 0,
                    "byte " + std::to_string(value) + " as a word start at " + std::to_string(at));
      text = filler(3 * group() + 64, rule);
      const std::string as_before = {clean_start(rule), byte, breaking_start(rule)};
      expect_oracle(
          text.replace(at - 1, 3, as_before), rule, 0,
          "byte " + std::to_string(value) + " before a breaking byte at " + std::to_string(at));
      if (HasFatalFailure()) return;
    }
  }
}

TEST_P(Kernel, runs_of_each_whitespace_byte) {
  for (const char space : {' ', '\t', '\n', '\v', '\f', '\r'}) {
    for (std::size_t run = 1; run <= 2 * group() + 64; ++run) {
      const std::string what =
          "run of " + std::to_string(run) + " bytes " + std::to_string(static_cast<int>(space));
      const std::string hit = "a" + std::string(run, space) + "b" + std::string(group() + 2, space);
      expect_oracle(hit, letter_rule('a'), 0, what);
      const std::string clean =
          std::string(run, space) + "a" + std::string(group() + 2, space) + "A";
      expect_oracle(clean, letter_rule('a'), group() + 1, what);
      if (HasFatalFailure()) return;
    }
  }
}

TEST_P(Kernel, agrees_with_the_oracle_on_random_text) {
  std::mt19937 random(2024);
  const std::string alphabet = std::string("aaaaAAqz \t\n\r\v\f     ") + '\0' + "\x80\xFF@[`{7";
  const std::vector<Rule> rules = all_rules();
  for (int round = 0; round < 3000; ++round) {
    std::string text(random() % (4 * group() + 64), ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    const Rule rule = round % 2 ? letter_rule('a') : rules[random() % rules.size()];
    expect_oracle(text, rule, 1 + random() % (2 * group() + 64), "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

// The word-end finder that echoes an offending word: words of letters, and of every
// non-whitespace byte value in turn, of every length through two groups and a bit, ended by
// each whitespace byte in turn, with more than a group of bytes after it or none, or by the end
// of the bytes; against a guard page at either end.
TEST_P(Kernel, word_length_stops_at_the_first_whitespace_byte) {
  std::string every_byte;
  for (int value = 0; every_byte.size() < 2 * group() + 64; value = (value + 1) % 256) {
    if (std::isspace(value) == 0) every_byte += static_cast<char>(value);
  }
  const std::string letters(every_byte.size(), 'q');
  const auto word_length = GetParam().word_length;
  ASSERT_EQ(word_length(guarded_.flush_against_end({}), 0), 0u);
  for (const std::string& word : {letters, every_byte}) {
    for (std::size_t length = 0; length <= word.size(); ++length) {
      const std::string ended_here = word.substr(0, length) + " \t\n\v\f\r"[length % 6];
      const std::string ended = ended_here + std::string(group() + 64, 'q');
      const std::string_view cut = std::string_view(word).substr(0, length);
      for (const std::string_view bytes :
           {std::string_view(ended), std::string_view(ended_here), cut}) {
        ASSERT_EQ(word_length(guarded_.flush_against_end(bytes), bytes.size()), length)
            << "a word of " << length << " bytes in " << bytes.size();
        ASSERT_EQ(word_length(guarded_.flush_against_start(bytes), bytes.size()), length)
            << "a word of " << length << " bytes in " << bytes.size();
      }
    }
  }
}

std::string test_name(const ::testing::TestParamInfo<ScanKernel>& info) {
  std::string name = info.param.name;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

// The program's kernels and the reference: "compiled/..." (what runs on emulated CPUs); the
// SIMDe builds: "simde/...".
INSTANTIATE_TEST_SUITE_P(compiled, Kernel, ::testing::ValuesIn(compiled_and_reference()),
                         test_name);
#if VALIDATEQUODLET_SIMDE_KERNELS
INSTANTIATE_TEST_SUITE_P(simde, Kernel, ::testing::ValuesIn(copies(simde_kernels())), test_name);
#endif

// The oracle itself, on cases worked out by hand: offset of the offending word, or the size.
struct OracleCase {
  std::string text;
  Rule rule;
  std::size_t expected;
};

TEST(naive_offending_word, finds_what_the_cases_say) {
  const OracleCase cases[] = {
      {"", letter_rule('a'), 0},
      {" \t\n\v\f\r", letter_rule('a'), 6},
      {"apple Apple APPLE", letter_rule('a'), 17},
      {"apple banana", letter_rule('a'), 6},
      {"apple\r\nbanana\r\n", letter_rule('a'), 7},
      {"a\vb", letter_rule('a'), 2},
      {"aBBB b", letter_rule('a'), 5},                // only first bytes count
      {std::string("a\0b", 3), letter_rule('a'), 3},  // NUL is part of a word
      {"a\x1C"
       "b",
       letter_rule('a'), 3},  // 0x1C-0x1F are not whitespace
      {"a\x85"
       "b a\xA0"
       "b",
       letter_rule('a'), 7},  // nor are NEL and NBSP
      {"\x80", letter_rule('a'), 0},
      {"1st 42 _x -y (apple @ [ ` { \xC1", no_letter_rule(), 29},
      {"1st zebra Zebra", no_letter_rule(), 4},
  };
  for (const OracleCase& c : cases)
    EXPECT_EQ(naive_offending_word(c.text, c.rule), c.expected) << c.text;
  EXPECT_EQ(naive_offending_word("bc a", letter_rule('a'), false), 4u);
}

// The kernels this build must have, widest first, with what each needs of the CPU: those of the
// target's architecture that the build asked for (VALIDATEQUODLET_KERNELS).
struct ExpectedKernel {
  std::string name;
  std::string needs;
};

std::vector<ExpectedKernel> kernels_for_this_target() {
#if defined(__x86_64__)
  const std::vector<ExpectedKernel> target = {
      {"avx512vbmi", "bmi1 bmi2 avx512f avx512bw avx512vbmi"},
      {"avx512bw", "bmi1 bmi2 avx512f avx512bw"},
      {"avx2", "avx2"},
      {"sse2", ""},
      {"portable", ""},
      // the candidates, after the program's list
      {"avx512bw_kmask", "bmi1 bmi2 avx512f avx512bw"}};
#elif defined(__aarch64__)
  const std::vector<ExpectedKernel> target = {{"neon", ""}, {"portable", ""}};
#else
  const std::vector<ExpectedKernel> target = {{"portable", ""}};
#endif
  // "all", or the names, joined by commas.
  const std::string requested = "," + std::string(VALIDATEQUODLET_KERNELS_REQUESTED) + ",";
  if (requested == ",all,") return target;
  std::vector<ExpectedKernel> expected;
  for (const ExpectedKernel& kernel : target) {
    // A candidate is built with the kernel it varies: its name up to the '_'.
    const std::string built_with = kernel.name.substr(0, kernel.name.find('_'));
    if (requested.find("," + built_with + ",") != std::string::npos) expected.push_back(kernel);
  }
  return expected;
}

TEST(kernel_selection, every_kernel_for_this_target_is_built_in) {
  const std::vector<ExpectedKernel> expected = kernels_for_this_target();
  const std::vector<const ScanKernel*> built = kernels::every_kernel();
  ASSERT_EQ(built.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(built[i]->name, expected[i].name);
    EXPECT_EQ(names_of(built[i]->needs), expected[i].needs) << expected[i].name;
  }
}

TEST(kernel_selection, the_program_decodes_the_cpu_as_the_system_reports_it) {
  const CpuFeatures usable = usable_features(read_cpu());
  for (int i = 0; i < CpuFeatures::kCount; ++i) {
    EXPECT_EQ((usable.bits >> i & 1) != 0, cpu_offers(i)) << feature_name(i);
  }
}

TEST(kernel_selection, the_program_uses_the_widest_kernel_this_cpu_runs) {
  for (const ScanKernel* kernel : compiled_kernels()) {
    if (lacking(kernel->needs).bits != 0) continue;
    EXPECT_STREQ(this_cpus_plan().kernel->name, kernel->name);
    return;
  }
  FAIL() << "no kernel for this CPU";
}

#if !VALIDATEQUODLET_SIMDE_KERNELS
TEST(simde_kernels, are_built) {
  GTEST_SKIP() << "the SIMDe builds of the x86 and NEON kernels are not tested here: configure "
                  "with SIMDe installed (apt-get install libsimde-dev)";
}
#endif

}  // namespace
}  // namespace validatequodlet
