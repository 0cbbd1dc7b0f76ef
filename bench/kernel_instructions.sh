#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Instructions per 16 bytes of each aarch64 kernel over clean blocks, counted exactly under
# qemu-user (no aarch64 hardware needed): the kernels are built at -O3 as the release tool is,
# qemu logs every translated block (in_asm) and every block it runs (exec,nochain), and the
# count for 5 blocks less the count for 1 is the kernel's own work over 4 blocks of 256 KiB.
#   bench/kernel_instructions.sh        needs g++-aarch64-linux-gnu and qemu-user
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cxx=aarch64-linux-gnu-g++
for source in scan kernels/portable kernels/neon; do
  "$cxx" -std=c++20 -O3 -DNDEBUG -fno-exceptions -I"$root/src" -c "$root/src/$source.cpp" \
    -o "$work/${source//\//_}.o"
done
"$cxx" -std=c++20 -O2 -I"$root/src" "$root/bench/kernel_driver.cpp" "$work"/*.o -o "$work/driver"

instructions() {  # kernel rule blocks
  qemu-aarch64 -L /usr/aarch64-linux-gnu -d in_asm,exec,nochain -D "$work/log" \
    "$work/driver" "$@" >/dev/null
  # A block's size is the number of instructions listed after its "IN:" line.
  awk '/^IN:/ { block = "" }
       /^0x[0-9a-f]+:/ { address = $1; sub(/^0x0*/, "", address); sub(/:$/, "", address)
                         if (block == "") block = address; size[block]++ }
       /^Trace [0-9]+:/ { split($0, fields, "/"); address = fields[2]; sub(/^0*/, "", address)
                          total += size[address] }
       END { print total }' "$work/log"
}

for kernel in neon portable; do
  for rule in letter no-letter; do
    one=$(instructions "$kernel" 1 "$rule")
    five=$(instructions "$kernel" 5 "$rule")
    awk -v k="$kernel" -v r="$rule" -v d=$((five - one)) \
      'BEGIN { printf "%-9s %-9s %6.2f instructions per 16 bytes\n", k, r, d / (4 * 262144 / 16) }'
  done
done
