#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Speed of every scan kernel this CPU runs, and of the reference loop, each kernel in a process
# of its own, over clean 256 KiB blocks of three kinds under the letter rules a and m (the
# kernels' set tests treat letters differently) and the no-letter rule: GB/s and bytes per
# cycle at the clock measured in the same process.
#   bench/kernel_speed.sh        CPU=N pins every run to core N (default: the last core)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake --workflow --preset bench >/dev/null
speed=$root/build/bench/bench/kernel_speed
cpu=${CPU:-$(($(nproc) - 1))}

grep -m1 'model name' /proc/cpuinfo || true
for kernel in $("$speed") reference; do
  for kind in ordinary one-byte long-word; do
    for rule in a m none; do
      taskset -c "$cpu" "$speed" "$kernel" "$kind" "$rule"
    done
  done
done
