#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Instructions per 16 bytes of each aarch64 kernel over clean blocks, counted exactly under
# qemu-user (no aarch64 hardware needed): the kernels are built as the release tool is,
# qemu logs every translated block (in_asm) and every block it runs (exec,nochain), and the
# count for 5 blocks less the count for 1 is the kernel's own work over 4 blocks of 256 KiB.
#   bench/kernel_instructions.sh        needs g++-aarch64-linux-gnu and qemu-user
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The release build's own flags, for aarch64.
build=$root/build/bench-aarch64
cmake -S "$root" -B "$build" -G Ninja --toolchain "$root/cmake/toolchains/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVALIDATEQUODLET_BUILD_TESTS=OFF \
  -DVALIDATEQUODLET_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target kernel_speed >/dev/null

instructions() {  # kernel rule blocks
  qemu-aarch64 -L /usr/aarch64-linux-gnu -d in_asm,exec,nochain -D "$work/log" \
    "$build/bench/kernel_speed" "$1" ordinary "$2" --blocks "$3" >/dev/null
  # A block's size is the number of instructions listed after its "IN:" line.
  awk '/^IN:/ { block = "" }
       /^0x[0-9a-f]+:/ { address = $1; sub(/^0x0*/, "", address); sub(/:$/, "", address)
                         if (block == "") block = address; size[block]++ }
       /^Trace [0-9]+:/ { split($0, fields, "/"); address = fields[2]; sub(/^0*/, "", address)
                          total += size[address] }
       END { print total }' "$work/log"
}

for kernel in neon portable; do
  for rule in a none; do
    one=$(instructions "$kernel" "$rule" 1)
    five=$(instructions "$kernel" "$rule" 5)
    awk -v k="$kernel" -v r="$rule" -v d=$((five - one)) \
      'BEGIN { printf "%-9s %-9s %6.2f instructions per 16 bytes\n", k, r, d / (4 * 262144 / 16) }'
  done
done
