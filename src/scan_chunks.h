// The loop every vector kernel shares, over 64-byte chunks of a block:
//
//   space  = bit i set when byte i is whitespace
//   bad    = bit i set when byte i would break the rule as a word's first byte
//   starts = ~space & (space << 1 | carry)     carry: was the byte before the chunk whitespace?
//   hits   = starts & bad                      the first set bit is the offending word
//   carry  = space >> 63
//
// Clean data takes no branch but the loop's own and one never-taken test per chunk. The last
// partial chunk goes to the reference loop.
//
// Included by each kernel file inside an anonymous namespace: kernel files are compiled with
// their own instruction-set flags, and nothing in them may have external linkage, or the
// linker could hand code for a wider instruction set to callers on CPUs without it. For the
// same reason it includes nothing itself: scan_kernels.h brings what it needs.

struct ChunkMasks {
  std::uint64_t space;
  std::uint64_t bad;
};

// `masks_of(const unsigned char* chunk)` gives the ChunkMasks of 64 bytes at `chunk`.
template <typename MasksOf>
inline std::size_t find_in_chunks(const unsigned char* block, std::size_t size, bool after_space,
                                  validatequodlet::Rule rule, MasksOf masks_of) {
  std::uint64_t carry = after_space;
  std::size_t offset = 0;
  for (; size - offset >= 64; offset += 64) {
    const ChunkMasks masks = masks_of(block + offset);
    const std::uint64_t starts = ~masks.space & (masks.space << 1 | carry);
    const std::uint64_t hits = starts & masks.bad;
    if (hits != 0) return offset + static_cast<std::size_t>(__builtin_ctzll(hits));
    carry = masks.space >> 63;
  }
  return offset + validatequodlet::reference_find_offending_word(block + offset, size - offset,
                                                                 carry != 0, rule);
}
