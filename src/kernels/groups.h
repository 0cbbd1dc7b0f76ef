// SPDX-License-Identifier: MIT
// The loop that the kernels built on groups share (SSE2, AVX2, NEON, portable). A byte at i starts
// an offending word when
//
//   is_space(byte[i - 1]) && !is_space(byte[i]) && breaks_rule(byte[i])
//
// Kernels test that for a whole group of bytes at once, reading the bytes before them with a
// second load one byte back (so no lanes need shifting), and OR the results together: clean
// data costs no branch but one never-taken test per group. Byte 0, whose predecessor is the
// carried `after_space`, a group the test flags and blocks shorter than a group go to the
// reference loop, started one byte early with after_space false so that it sees the same
// predecessor byte and never counts that byte itself as a start.
//
// Included by each kernel file inside an anonymous namespace: kernel files compile their code
// for their own instruction set, and nothing in them may have external linkage, or the linker
// could hand code for a wider instruction set to callers on CPUs without it. For the same
// reason it includes nothing itself: kernels.h brings what it needs, before the file
// switches instruction set.

// `any_hit(const unsigned char* group)` tells whether any of the kGroupSize bytes at `group`
// may start an offending word (the hits of its chunks, OR-ed), given that group[-1] can be
// read: true for every group that holds a start, and perhaps for some that hold none (a filter
// may take a control byte for whitespace), which the reference loop then clears.
template <std::size_t kGroupSize, typename AnyHit>
inline std::size_t scan_in_groups(const unsigned char* block, std::size_t size, bool after_space,
                                  validatequodlet::Rule rule, AnyHit any_hit) {
  using validatequodlet::scan_byte_by_byte;
  if (size == 0 || scan_byte_by_byte(block, 1, after_space, rule) == 0) return 0;
  std::size_t offset = 1;
  for (; size - offset >= kGroupSize; offset += kGroupSize) {
    if (!any_hit(block + offset)) continue;
    const std::size_t hit = scan_byte_by_byte(block + offset - 1, kGroupSize + 1, false, rule);
    if (hit <= kGroupSize) return offset - 1 + hit;
  }
  // The tail after the last whole group: test the block's last kGroupSize bytes instead, partly
  // tested already (a hit does not depend on which group finds it), so that a clean block ends
  // without the byte-at-a-time loop.
  if (size > kGroupSize && !any_hit(block + size - kGroupSize)) return size;
  return offset - 1 + scan_byte_by_byte(block + offset - 1, size - offset + 1, false, rule);
}
