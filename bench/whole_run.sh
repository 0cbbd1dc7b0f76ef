#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole-run speed and memory of the tool, side by side with a bare read() of the same files
# (the floor: reading the bytes at all) and with `wc -w` (a familiar word scanner), on
# page-cached passing sets of ordinary words and of one-byte words, on a failing set that is
# one offending word of half that size (echoed into /dev/null), and on 27 tiny files (the
# fixed cost of a run). Commands run in turn, round after round; medians are compared, and the time
# the tool adds to the bare read is given per GiB, the figure that compares across machines
# (the ratio depends on how fast the machine copies out of the page cache).
#
#   bench/whole_run.sh [BYTES_PER_SET]     default 1 GiB; ROUNDS=N sets the rounds (default 21)
#
# Makes the sets in a temporary folder, one at a time, fresh before they are timed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bytes=${1:-1073741824}
rounds=${ROUNDS:-21}

cmake --workflow --preset bench >/dev/null
build=$root/build/bench
tool=$build/validatequodlet
interleave=$build/bench/interleave
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

names=(output_{a..z} output_default)
files=${names[*]}  # one string of names, for the command lines interleave splits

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
    "$interleave" --bytes "$size" "$rounds" "bare read=$build/bench/bare_read $files" "tool=$tool"
    # wc -w is some thirty times slower: a few rounds are enough.
    [ $set = long-word ] ||
      "$interleave" 3 "bare read=$build/bench/bare_read $files" "wc -w=wc -w $files" | tail -n 1
  fi
  echo "  tool peak memory $( { /usr/bin/time -f %M "$tool" >/dev/null; } 2>&1) KiB"
  cd "$root"
  rm -rf "${work:?}/$set"
done
