#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Speed of every scan kernel this CPU runs, and of the reference loop, each run in a process of
# its own, over clean 256 KiB blocks of three kinds under the letter rules a and m (the kernels'
# set tests treat letters differently) and the no-letter rule: GB/s and bytes per cycle at the
# clock measured in the same process right after each round of the kernel (some cores lower the
# clock while 512-bit code runs), then each kernel's clock during and after its work, and
# whether another thread seems to share the core (independent additions a cycle fewer than a
# lone core issues). Other guests of a virtual machine slow vector code for minutes at a time,
# so every case runs once a round for several rounds, and medians are shown.
# The block starts a page, as the tool's read slots do; OFFSET=N moves it N bytes past the start
# (16 is where a large heap block starts), where the kernels' loads split cache lines.
#   bench/kernel_speed.sh        ROUNDS=N (default 5); CPU=N pins every run to core N (default:
#                                the last core); OFFSET=N (default 0)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake --workflow --preset bench >/dev/null
speed=$root/build/bench/bench/kernel_speed
cpu=${CPU:-$(($(nproc) - 1))}
rounds=${ROUNDS:-5}
offset=${OFFSET:-0}
# Integer additions a cycle a lone core issues: at least four on every x86-64 core with AVX2.
issue_width=$([ "$(uname -m)" = aarch64 ] && echo 3 || echo 4)
results=$(mktemp)
trap 'rm -f "$results"' EXIT

grep -m1 'model name' /proc/cpuinfo || true
echo "medians of $rounds rounds, pinned to core $cpu, blocks $offset bytes past the start of a page"
for ((round = 0; round < rounds; ++round)); do
  for kernel in $("$speed") reference; do
    for kind in ordinary one-byte long-word; do
      for rule in a m none; do
        taskset -c "$cpu" "$speed" "$kernel" "$kind" "$rule" --offset "$offset" >>"$results"
      done
    done
  done
done
# Lines: KERNEL KIND (letter X | no letter) GB/s "GB/s" B/cycle "bytes/cycle" "at" GHz "GHz"
# "after" "it" GHz "GHz," "independent" "adds" N "per" "cycle" ["(core shared?)"]. The result
# lines keep their first eleven fields alone (bench/kernel_mca.sh reads them); each kernel's
# clocks and additions a cycle follow on lines of their own.
awk -v width="$issue_width" '
     function median(list,   values, count, i, j, t) {
       count = split(list, values, " ")
       for (i = 1; i <= count; ++i) for (j = i + 1; j <= count; ++j)
         if (values[j] + 0 < values[i] + 0) { t = values[i]; values[i] = values[j]; values[j] = t }
       return count % 2 ? values[(count + 1) / 2] : (values[count / 2] + values[count / 2 + 1]) / 2 }
     { key = sprintf("%-10s %-10s %s %s", $1, $2, $3, $4); if (!(key in seen)) order[n++] = key
       seen[key] = 1; gbs[key] = gbs[key] " " $5; bpc[key] = bpc[key] " " $7; ghz[key] = ghz[key] " " $10
       if (!($1 in kernel_seen)) kernels[m++] = $1
       kernel_seen[$1] = 1; during[$1] = during[$1] " " $10; after[$1] = after[$1] " " $14
       adds[$1] = adds[$1] " " $18 }
     END { for (i = 0; i < n; ++i) printf "%s %7.1f GB/s %6.2f bytes/cycle at %.2f GHz\n",
             order[i], median(gbs[order[i]]), median(bpc[order[i]]), median(ghz[order[i]])
           print "clock during each kernel / after it, and independent adds per cycle (medians of its runs):"
           for (i = 0; i < m; ++i) {
             k = kernels[i]; d = median(during[k]); a = median(after[k]); p = median(adds[k])
             shared = p < 0.9 * width
             printf "  %-10s %.2f / %.2f GHz (%.2fx)  %s %.2f per cycle%s\n", k, d, a, d / a,
               shared ? "core shared? independent adds at" : "independent adds", p,
               shared ? " (a lone core: " width ")" : "" } }' \
  "$results"
