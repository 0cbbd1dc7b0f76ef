#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the terminal echo costs: an offending word of pure ASCII and one of UTF-8 text (one
# letter in eight accented), echoed by the tool into a pseudo-terminal whose other side is read
# into nothing as fast as it comes, into a pipe drained the same way (bench/drain_output.cpp),
# and into /dev/null, both as read and as for a terminal (isatty() made to say yes, with
# bench/as_if_a_terminal.cpp preloaded: the tool's own work, without the terminal layer's);
# side by side with another build of the tool, such as one built from an earlier commit, round
# after round. Gives medians of wall time and, on the terminal and the pipe, of the tool's own
# CPU time.
#
#   BASELINE=OTHER_TOOL bench/terminal_echo.sh [WORD_BYTES]   default 512 MiB; ROUNDS=N (7)
#
# On a terminal the tool shows a word's first 64 columns and counts the rest, so a pty round
# costs it little more than reading the word; a build that drew the word whole (6cbf5f0 and
# before) went at the 12-65 MB a second a pseudo-terminal took here, up to a minute a round
# over 512 MiB. The other ways take five times the rounds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bytes=${1:-536870912}
rounds=${ROUNDS:-7}
baseline=${BASELINE:?BASELINE=path of the tool to compare with}

cmake --workflow --preset bench >/dev/null
build=$root/build/bench
tool=$build/validatequodlet
drain=$build/bench/drain_output
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

grep -m1 'model name' /proc/cpuinfo || true
for kind in long-word long-text; do
  "$build/bench/make_output_set" "$work/$kind" "$kind" "$bytes"
  cd "$work/$kind"
  cat output_a >/dev/null  # into the page cache
  echo "$kind set, $(du -sh --apparent-size output_a | cut -f1) word:"
  for way in pty pipe null as-if-a-terminal; do
    preload=
    if [ $way = as-if-a-terminal ]; then
      preload="env LD_PRELOAD=$build/bench/libas_if_a_terminal.so "
    fi
    if [ $way = null ] || [ $way = as-if-a-terminal ]; then
      "$build/bench/interleave" $((rounds * 5)) "baseline=$preload$baseline" "tool=$preload$tool" |
        sed "s/^/  $way /"
      continue
    fi
    rm -f "$work"/cpu.*
    "$build/bench/interleave" "$rounds" "baseline=$drain --cpu $work/cpu.baseline $way $baseline" \
      "tool=$drain --cpu $work/cpu.tool $way $tool" | sed "s/^/  $way /"
    for who in baseline tool; do
      echo "  $way $who CPU: user $(cut -d' ' -f1 "$work/cpu.$who" | median) s," \
        "system $(cut -d' ' -f2 "$work/cpu.$who" | median) s"
    done
  done
  cd "$root"
  rm -rf "${work:?}/$kind"
done
