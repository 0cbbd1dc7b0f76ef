#!/usr/bin/env bash
# Whole-run speed and memory of the tool, side by side with a bare read() of the same files
# (the floor: reading the bytes at all) and with `wc -w` (a familiar word scanner), on
# page-cached passing sets of ordinary words and of one-byte words, and on 27 tiny files (the
# fixed cost of a run). Prints medians and the ratios to the bare read.
#
#   bench/whole_run.sh [BYTES_PER_SET]     default 1 GiB; RUNS=N sets the runs per command
#
# Needs hyperfine and python3; makes the sets in a temporary folder (twice BYTES_PER_SET).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bytes=${1:-1073741824}
runs=${RUNS:-15}
command -v hyperfine >/dev/null || { echo "needs hyperfine (apt-get install hyperfine)" >&2; exit 1; }

cmake --workflow --preset bench >/dev/null
build=$root/build/bench
tool=$build/validatequodlet
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

summarise() {  # hyperfine JSON -> one line per command: median, ratio to the bare read
  python3 - "$1" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
floor = next(r["median"] for r in results if r["command"] == "bare read")
for r in results:
    print(f'  {r["command"]:<10} median {r["median"] * 1000:9.2f} ms   {r["median"] / floor:6.2f}x bare read')
PY
}

for set in ordinary one-byte tiny; do
  case $set in
    tiny) "$build/bench/make_output_set" "$work/$set" ordinary 2700 ;;  # 100 bytes a file
    *) "$build/bench/make_output_set" "$work/$set" "$set" "$bytes" ;;
  esac
  cd "$work/$set"
  files="output_a output_b output_c output_d output_e output_f output_g output_h output_i
    output_j output_k output_l output_m output_n output_o output_p output_q output_r output_s
    output_t output_u output_v output_w output_x output_y output_z output_default"
  files=$(echo $files)
  "$tool" | grep -qx 'Passed quodlet test' || { echo "set $set does not pass" >&2; exit 1; }
  cat $files >/dev/null  # into the page cache

  size=$(du -sh --apparent-size . | cut -f1)
  echo "$set set, $size in 27 files:"
  if [ $set = tiny ]; then
    hyperfine -N --warmup 50 --runs $((runs * 20)) --export-json "$work/$set.json" \
      -n tool "$tool" -n "bare read" "$build/bench/bare_read $files" -n "wc -w" "wc -w $files" \
      >/dev/null 2>>"$work/hyperfine.log"
  else
    hyperfine -N --warmup 3 --runs "$runs" --export-json "$work/$set.json" \
      -n tool "$tool" -n "bare read" "$build/bench/bare_read $files" >/dev/null 2>>"$work/hyperfine.log"
    # wc -w is some twenty times slower: a few runs are enough, in their own round.
    hyperfine -N --warmup 1 --runs 3 --export-json "$work/$set-wc.json" \
      -n "bare read" "$build/bench/bare_read $files" -n "wc -w" "wc -w $files" \
      >/dev/null 2>>"$work/hyperfine.log"
    python3 - "$work/$set.json" "$work/$set-wc.json" <<'PY'
import json, sys
main, wc = (json.load(open(p)) for p in sys.argv[1:])
main["results"] += [r for r in wc["results"] if r["command"] == "wc -w"]
json.dump(main, open(sys.argv[1], "w"))
PY
  fi
  summarise "$work/$set.json"
  peak=$( { /usr/bin/time -f %M "$tool" >/dev/null; } 2>&1 )
  echo "  tool peak memory ${peak} KiB"
  cd "$root"
  rm -rf "${work:?}/$set"
done
