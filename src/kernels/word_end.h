// SPDX-License-Identifier: MIT
// The word-end finder every vector kernel shares, written once over a small interface to the
// instruction set: the number of bytes before the first whitespace byte, for the echo of an
// offending word, which may be gigabytes long.
//
//   chunk = the kWidth-aligned chunk that holds the first byte
//   test the block's lanes of that chunk exactly
//   for each step of kStepChunks whole chunks:
//     if the bytewise minimum of the step is <= 0x20:   // every whitespace byte is <= 0x20
//       test the step's chunks exactly: return the first whitespace byte's offset
//   test the whole chunks after the last step, and the block's lanes of the last chunk, exactly
//
// Nothing that could fault is read: whole aligned chunks inside the block, and a partial chunk
// through V::load_lanes, which may read more of that aligned chunk than the lanes asked for
// (AVX2 loads the aligned 4-byte words that hold them; SIMDe's emulation the whole chunk), never
// past it: an aligned chunk lies in one page with the block's own bytes. Their values are not
// used. A checker of memory bounds (ASan) sees such a read as out of bounds; the kernel tests
// lay blocks flush against inaccessible pages, which is what shows no read can fault.
//
// The interface V, one struct per instruction set:
//   kWidth, kStepChunks      bytes a chunk holds; chunks a step folds into one test
//   kBitsPerLane             bits a lane takes in a mask: 1, or 4 where masks come by narrowing
//   Vector                   the vector type
//   load(chunk)              the aligned chunk
//   load_lanes(chunk, f, e)  lanes [f, e) of the aligned chunk; the others any value
//   space_mask(v)            kBitsPerLane bits set for each whitespace lane, exactly
//   min(a, b)                the bytewise unsigned minimum
//   any_at_most_0x20(v)      whether some byte of v is <= 0x20
//
// Included by each kernel file inside an anonymous namespace, after its instruction-set pragma;
// it includes nothing itself.

template <typename V>
struct WordEnd {
  // Mask bits of the lanes [first, end) of a chunk.
  static std::uint64_t lanes(std::size_t first, std::size_t end) {
    const std::uint64_t below_end = end * V::kBitsPerLane >= 64
                                        ? ~std::uint64_t{0}
                                        : (std::uint64_t{1} << (end * V::kBitsPerLane)) - 1;
    return below_end & (~std::uint64_t{0} << (first * V::kBitsPerLane));
  }

  // The first whitespace lane of the chunk at `chunk` among the lanes [first, end), as an
  // offset from `chunk`, or kWidth.
  static std::size_t first_space(const unsigned char* chunk, std::size_t first, std::size_t end) {
    const std::uint64_t spaces =
        V::space_mask(V::load_lanes(chunk, first, end)) & lanes(first, end);
    return spaces != 0 ? __builtin_ctzll(spaces) / V::kBitsPerLane : V::kWidth;
  }

  static std::size_t first_space(const unsigned char* chunk) {
    const std::uint64_t spaces = V::space_mask(V::load(chunk));
    return spaces != 0 ? __builtin_ctzll(spaces) / V::kBitsPerLane : V::kWidth;
  }

  static std::size_t length(const unsigned char* bytes, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t skipped = reinterpret_cast<std::uintptr_t>(bytes) % V::kWidth;
    const unsigned char* chunk = bytes - skipped;
    const unsigned char* const end = bytes + size;
    const std::size_t first_end = skipped + size < V::kWidth ? skipped + size : V::kWidth;
    if (const std::size_t at = first_space(chunk, skipped, first_end); at != V::kWidth) {
      return at - skipped;
    }
    constexpr std::size_t kStep = V::kStepChunks * V::kWidth;
    for (chunk += V::kWidth; chunk < end && static_cast<std::size_t>(end - chunk) >= kStep;
         chunk += kStep) {
      typename V::Vector least = V::load(chunk);
#pragma GCC unroll 8
      for (std::size_t i = 1; i < V::kStepChunks; ++i) {
        least = V::min(least, V::load(chunk + i * V::kWidth));
      }
      if (!V::any_at_most_0x20(least)) continue;
      for (std::size_t i = 0; i < V::kStepChunks; ++i) {
        const unsigned char* at = chunk + i * V::kWidth;
        if (const std::size_t lane = first_space(at); lane != V::kWidth) {
          return at + lane - bytes;
        }
      }
    }
    for (; chunk < end; chunk += V::kWidth) {
      const std::size_t left = static_cast<std::size_t>(end - chunk);
      const std::size_t lane = left >= V::kWidth ? first_space(chunk) : first_space(chunk, 0, left);
      if (lane != V::kWidth) return chunk + lane - bytes;
    }
    return size;
  }
};
