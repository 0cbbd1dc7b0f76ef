#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole-run speed and memory of the tool, side by side with bare read() loops over the same
# files (the floor: reading the bytes at all) and with `wc -w` (a familiar word scanner), on
# page-cached passing sets of ordinary words and of one-byte words, on a failing set that is
# one offending word of half that size (echoed into /dev/null), and on 27 tiny files (the
# fixed cost of a run); the offending word is also echoed through a pipe into `cat`, side by
# side with `cat FILE | cat` of the same word (writer and reader pinned to the last two cores, or
# PIPE_CPUS="A B"). Commands run in turn, round after round; medians are compared, and the
# time the tool adds is given per GiB, the figure that compares across machines (the ratio
# depends on how fast the machine copies out of the page cache). Which read size and number of
# slots copies fastest differs by CPU, so the floor is read in several plans, and the tool is
# set against the fastest of them as well as against the 1 MiB loop: the first says what the
# tool adds to the best any plan of reads could do here, the second compares with earlier runs.
#
#   bench/whole_run.sh [BYTES_PER_SET]     default 1 GiB; ROUNDS=N sets the rounds (default 21)
#
# Makes the sets in a temporary folder, one at a time, fresh before they are timed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bytes=${1:-1073741824}
rounds=${ROUNDS:-21}
read -r writer_cpu reader_cpu <<<"${PIPE_CPUS:-$(($(nproc) - 2)) $(($(nproc) - 1))}"

cmake --workflow --preset bench >/dev/null
build=$root/build/bench
tool=$build/validatequodlet
interleave=$build/bench/interleave
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

names=(output_{a..z} output_default)
files=${names[*]}  # one string of names, for the command lines interleave splits
# The floors: the 1 MiB loop first, then reads of a size into a number of slots in turn.
floors=("1 MiB loop=$build/bench/bare_read $files")
for plan in 256:1 512:1 512:3; do
  kib=${plan%:*} slots=${plan#*:}
  reads="--read-size $((kib * 1024)) --slots $slots"
  floors+=("${kib}K x $slots=$build/bench/bare_read $reads $files")
done

# From interleave's times (names, then seconds a round): the tool's time over the fastest floor
# and over the first, each the median of the differences round by round, per GiB.
over_floors() {  # times-file bytes
  awk -F'\t' -v bytes="$2" '
    function median(list,   v, n, i, j, t) {
      n = split(list, v, " ")
      for (i = 1; i <= n; ++i)
        for (j = i + 1; j <= n; ++j) if (v[j] + 0 < v[i] + 0) { t = v[i]; v[i] = v[j]; v[j] = t }
      return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }
    NR == 1 { for (i = 1; i <= NF; ++i) name[i] = $i; tool = NF; next }
    { for (i = 1; i <= NF; ++i) { t[i] = t[i] " " $i; d[i] = d[i] " " ($tool - $i) } }
    END {
      fastest = 1
      for (i = 2; i < tool; ++i) if (median(t[i]) < median(t[fastest])) fastest = i
      gib = bytes / (1024 * 1024 * 1024)
      printf "  tool adds %.1f ms per GiB over the fastest floor (%s, %.2f ms), %.1f over the %s\n",
        median(d[fastest]) * 1000 / gib, name[fastest], median(t[fastest]) * 1000,
        median(d[1]) * 1000 / gib, name[1] }' "$1"
}

grep -m1 'model name' /proc/cpuinfo || true
for set in ordinary one-byte long-word tiny; do
  case $set in
    tiny) "$build/bench/make_output_set" "$work/$set" ordinary 2700 ;;  # 100 bytes a file
    long-word) "$build/bench/make_output_set" "$work/$set" "$set" $((bytes / 2)) ;;
    *) "$build/bench/make_output_set" "$work/$set" "$set" "$bytes" ;;
  esac
  cd "$work/$set"
  verdict=$([ $set = long-word ] && echo 'Test Failed' || echo 'Passed quodlet test')
  "$tool" | grep -qx "$verdict" || { echo "the $set set does not end in '$verdict'" >&2; exit 1; }
  cat "${names[@]}" >/dev/null  # into the page cache

  echo "$set set, $(du -sh --apparent-size . | cut -f1) in 27 files:"
  if [ "$set" = tiny ]; then
    "$interleave" $((rounds * 50)) "bare read=$build/bench/bare_read $files" "tool=$tool" \
      "wc -w=wc -w $files"
  else
    size=$(du -cb --apparent-size "${names[@]}" | tail -n 1 | cut -f1)
    "$interleave" --bytes "$size" --times "$work/times" "$rounds" "${floors[@]}" "tool=$tool"
    over_floors "$work/times" "$size"
    if [ $set = long-word ]; then
      # The echo into a pipe, against cat's copy of the same bytes through one.
      printf '#!/bin/sh\ntaskset -c %s "%s" | taskset -c %s cat >/dev/null\n' \
        "$writer_cpu" "$tool" "$reader_cpu" >"$work/tool_into_pipe"
      printf '#!/bin/sh\ntaskset -c %s cat output_a | taskset -c %s cat >/dev/null\n' \
        "$writer_cpu" "$reader_cpu" >"$work/cat_into_pipe"
      echo "  through a pipe into cat (cores $writer_cpu and $reader_cpu):"
      "$interleave" "$rounds" "cat FILE | cat=sh $work/cat_into_pipe" \
        "tool | cat=sh $work/tool_into_pipe" | sed 's/^/  /'
    fi
    # wc -w is some thirty times slower: a few rounds are enough.
    [ $set = long-word ] ||
      "$interleave" 3 "bare read=$build/bench/bare_read $files" "wc -w=wc -w $files" | tail -n 1
  fi
  echo "  tool peak memory $( { /usr/bin/time -f %M "$tool" >/dev/null; } 2>&1) KiB"
  cd "$root"
  rm -rf "${work:?}/$set"
done
