#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Tests bench/asm_loops.awk, the assembly parser of bench/kernel_mca.sh, over the snippets in
# bench/asm_loops_test/: for each NAME.s, what it prints and every file it writes, in turn,
# must be NAME.expected. CI's lint stage runs it; it needs awk alone.
#   bench/asm_loops_test.sh          UPDATE=1 writes the .expected files from the output instead
set -euo pipefail
export LC_ALL=C  # the order of the files
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
count=0
for snippet in "$here"/asm_loops_test/*.s; do
  name=$(basename "$snippet" .s)
  out=$work/$name
  mkdir "$out"
  awk -v prefix="$out/unit" -v all="$out/all" -f "$here/asm_loops.awk" "$snippet" >"$out/index"
  {
    echo "== printed"
    cat "$out/index"
    for file in "$out"/*; do
      [ "$(basename "$file")" = index ] && continue
      echo "== $(basename "$file")"
      # The loops and functions in `all` come in the order of awk's arrays, which no awk fixes.
      if [ "$(basename "$file")" = all ]; then sort "$file"; else cat "$file"; fi
    done
  } >"$work/$name.actual"
  expected=${snippet%.s}.expected
  if [ -n "${UPDATE:-}" ]; then
    cp "$work/$name.actual" "$expected"
  elif ! diff -u "$expected" "$work/$name.actual"; then
    echo "$0: $name.s: bench/asm_loops.awk gave the output above, not $name.expected" >&2
    failed=1
  fi
  count=$((count + 1))
done
((failed == 0)) || exit 1
echo "asm_loops.awk: $count snippets as expected"
