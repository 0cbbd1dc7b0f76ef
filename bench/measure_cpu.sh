#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures the read plan and kernel for the CPU at hand, and prints the row to add to
# src/plan.cpp's table of measured plans, with the figures that chose it. On page-cached passing
# sets of ordinary and of one-byte words: first the bare read (bench/bare_read) and the tool's
# run with its widest kernel (bench/planned_run, the tool's own code with a plan given) in every
# candidate plan, then every kernel this CPU runs in the TOP best plans; each time interleaved,
# round after round, pinned to one core. A figure is the median, round by round, of the time a
# command adds to the best bare read, per GiB, with the half-width of the median's notch
# (1.58 IQR / sqrt(rounds)): figures closer than their notches are noise.
#
#   bench/measure_cpu.sh [BYTES_PER_SET]   default 1 GiB; ROUNDS=N (default 21), CPU=N (the core
#                                          every run is pinned to; default the last), TOP=N
#                                          (plans every kernel is run in; default 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bytes=${1:-1073741824}
rounds=${ROUNDS:-21}
cpu=${CPU:-$(($(nproc) - 1))}
top=${TOP:-3}

cmake --workflow --preset bench >/dev/null
build=$root/build/bench
planned=$build/bench/planned_run
# planned_run stands for the tool: it must load what the tool loads, and no more.
needed() { readelf -d "$1" | grep NEEDED | sed 's/.*\[//'; }
if command -v readelf >/dev/null && [ "$(needed "$planned")" != "$(needed "$build/validatequodlet")" ]; then
  echo "planned_run is linked unlike the tool: it needs $(needed "$planned" | tr '\n' ' ')" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

names=(output_{a..z} output_default)
files=${names[*]}  # one string of names, for the command lines interleave splits
mapfile -t kernels < <("$build/bench/kernel_speed")  # those this CPU runs, widest first
widest=${kernels[0]}
# Candidate plans, KiB:slots: 128 KiB to 1 MiB reads into 1-3 slots, within the tool's buffer.
buffer=$("$planned" --buffer)
plans=()
for kib in 128 256 512 1024; do
  for slots in 1 2 3; do
    ((kib * 1024 * slots <= buffer)) && plans+=("$kib:$slots")
  done
done

# Command names are KERNEL/KIBxSLOTS, "read" for the bare read.
command_for() {  # name
  local kernel=${1%/*} plan=${1#*/} kib slots
  kib=${plan%x*} slots=${plan#*x}
  if [ "$kernel" = read ]; then
    echo "$1=$build/bench/bare_read --read-size $((kib * 1024)) --slots $slots $files"
  else
    echo "$1=$planned $kernel $((kib * 1024)) $slots"
  fi
}

# From interleave's times (names, then seconds a round): lines of name, median ms, and the time
# added to the fastest bare read per GiB with its notch, fastest first.
summarise() {  # times-file bytes
  awk -F'\t' -v bytes="$2" '
    function sort(v, n,   i, j, t) {
      for (i = 1; i <= n; ++i)
        for (j = i + 1; j <= n; ++j) if (v[j] + 0 < v[i] + 0) { t = v[i]; v[i] = v[j]; v[j] = t } }
    function median(list,   v, n) {
      n = split(list, v, " "); sort(v, n)
      return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }
    function notch(list,   v, n) {
      n = split(list, v, " "); sort(v, n)
      return 1.58 * (v[int(n * 3 / 4) + 1] - v[int(n / 4) + 1]) / sqrt(n) }
    NR == 1 { for (i = 1; i <= NF; ++i) name[i] = $i; next }
    { for (i = 1; i <= NF; ++i) t[i] = t[i] " " $i; rows[NR] = $0 }
    END {
      best = 0
      for (i = 1; i <= NF; ++i)
        if (name[i] ~ /^read\// && (!best || median(t[i]) < median(t[best]))) best = i
      gib = bytes / (1024 * 1024 * 1024)
      for (r in rows) {
        split(rows[r], s, "\t")
        for (i = 1; i <= NF; ++i) d[i] = d[i] " " (s[i] - s[best])
      }
      for (i = 1; i <= NF; ++i)
        printf "%s %.2f %.1f %.1f\n", name[i], median(t[i]) * 1000, median(d[i]) * 1000 / gib,
          notch(d[i]) * 1000 / gib }' "$1" | sort -k3,3n
}

# "512x3" as "512 KiB x 3", "1024x1" as "1 MiB x 1".
plan_words() {
  local kib=${1%x*}
  if [ "$kib" = 1024 ]; then echo "1 MiB x ${1#*x}"; else echo "$kib KiB x ${1#*x}"; fi
}

show() {  # summary-file
  while read -r name ms added width; do
    printf '  %-22s %8.2f ms  adds %6.1f ms per GiB (notch %.1f)\n' \
      "${name%/*} $(plan_words "${name#*/}")" "$ms" "$added" "$width"
  done <"$1"
}

# One kind of set, one interleaved run of the named commands: the summary into FILE.
measure() {  # kind summary-file names...
  local kind=$1 summary=$2 commands=() name
  shift 2
  for name; do commands+=("$(command_for "$name")"); done
  cd "$work/$kind"
  taskset -c "$cpu" "$build/bench/interleave" --times "$work/times" "$rounds" "${commands[@]}" \
    >/dev/null
  summarise "$work/times" "$size" >"$summary"
  cd "$root"
}

model_name=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')
vendor=$(grep -m1 vendor_id /proc/cpuinfo | cut -d: -f2 | tr -d ' ')
family=$(grep -m1 'cpu family' /proc/cpuinfo | cut -d: -f2 | tr -d ' ')
model=$(grep -m1 '^model[[:space:]]*:' /proc/cpuinfo | cut -d: -f2 | tr -d ' ')

# The core by vendor, family and model, in the words of src/plan.cpp's table ("Zen 4 (EPYC
# Genoa 0x11", "Skylake-SP and Cascade Lake"): a virtual machine's model name often says only
# "AMD EPYC". The core from the family's model ranges, the product where the model is one of
# those named here; nothing for a CPU not listed.
core_name() {  # vendor family model (decimal)
  local core='' product=''
  case "$1:$2" in
    AuthenticAMD:23)
      case $3 in
        1) product='EPYC Naples' ;; 8) product='Ryzen 2000' ;; 17) product='Raven Ridge' ;;
        49) product='EPYC Rome' ;; 96) product='Renoir' ;; 113) product='Ryzen 3000' ;;
      esac
      if (($3 < 0x30 || ($3 >= 0x50 && $3 < 0x60))); then core='Zen or Zen+'
      elif (($3 < 0x50 || ($3 >= 0x60 && $3 < 0x80) || ($3 >= 0x90 && $3 < 0xB0))); then
        core='Zen 2'
      fi ;;
    AuthenticAMD:25)
      case $3 in
        1) product='EPYC Milan' ;; 8) product='Threadripper 5000' ;; 17) product='EPYC Genoa' ;;
        24) product='Threadripper 7000' ;; 33) product='Ryzen 5000' ;; 68) product='Rembrandt' ;;
        80) product='Cezanne' ;; 97) product='Ryzen 7000' ;; 116 | 117) product='Phoenix' ;;
        120) product='Phoenix 2' ;; 160) product='EPYC Bergamo' ;;
      esac
      if (($3 < 0x10 || ($3 >= 0x20 && $3 < 0x30) || ($3 >= 0x50 && $3 < 0x60))); then
        core='Zen 3'
      elif (($3 >= 0x40 && $3 < 0x50)); then core='Zen 3+'
      elif (($3 < 0x20 || ($3 >= 0x60 && $3 < 0x80) || ($3 >= 0xA0 && $3 < 0xB0))); then
        core='Zen 4'
      fi ;;
    AuthenticAMD:26)
      case $3 in
        2) product='EPYC Turin' ;; 17) product='EPYC Turin Dense' ;; 36) product='Strix Point' ;;
        68) product='Ryzen 9000' ;; 112) product='Strix Halo' ;;
      esac
      if (($3 < 0x30 || ($3 >= 0x40 && $3 < 0x50) || ($3 >= 0x60 && $3 < 0x80))); then
        core='Zen 5'
      fi ;;
    GenuineIntel:6)
      case $3 in
        63) core='Haswell-E/EP' ;; 79) core='Broadwell-E/EP' ;; 85) core='Skylake-SP and Cascade Lake' ;;
        106 | 108) core='Ice Lake-SP' ;; 143) core='Sapphire Rapids' ;; 207) core='Emerald Rapids' ;;
        173) core='Granite Rapids' ;; 175) core='Sierra Forest' ;;
      esac ;;
  esac
  [ -n "$core" ] || return 0
  # "Zen 4 (EPYC Genoa 0x11", the parenthesis left open for the row's other facts.
  printf '%s (%s 0x%02X' "$core" "${product:-model}" "$3"
}
core=$(core_name "$vendor" "$family" "$model")
hex_family=$(printf '0x%X' "$family") hex_model=$(printf '0x%X' "$model")
# The row's opening words: the core, or a request to name it where this script cannot.
if [ -n "$core" ]; then
  row_opening="$core; family $hex_family,"
else
  echo "(This script cannot name the core of $vendor family $hex_family model $hex_model" \
    "(\"$model_name\"): write its name into the row's comment by hand.)"
  row_opening="CORE UNNAMED, $model_name (family $hex_family model $hex_model,"
fi
l2=$(sed 's/^1024K$/1 MiB/; s/K$/ KiB/' "/sys/devices/system/cpu/cpu$cpu/cache/index2/size" \
  2>/dev/null || echo '?')
echo "$model_name, ${core:+$core), }$vendor family $family model $model ($hex_model), L2 $l2;" \
  "kernels ${kernels[*]}; core $cpu, medians of $rounds interleaved rounds"

kinds=(ordinary one-byte)
for kind in "${kinds[@]}"; do
  "$build/bench/make_output_set" "$work/$kind" "$kind" "$bytes"
  (cd "$work/$kind" && "$build/validatequodlet" | grep -qx 'Passed quodlet test') ||
    { echo "the $kind set does not pass" >&2; exit 1; }
  (cd "$work/$kind" && cat "${names[@]}" >/dev/null)  # into the page cache
done
size=$(cd "$work/ordinary" && du -cb --apparent-size "${names[@]}" | tail -n 1 | cut -f1)

# 1. Every plan: the bare read, and the run with the widest kernel.
for kind in "${kinds[@]}"; do
  all=()
  for plan in "${plans[@]}"; do all+=("read/${plan/:/x}" "$widest/${plan/:/x}"); done
  measure "$kind" "$work/plans.$kind" "${all[@]}"
  echo "$kind words, $(numfmt --to=iec "$size") in 27 files; over the fastest bare read:"
  show "$work/plans.$kind"
done

# A plan's figure is its worst over the kinds of set; the best plans are the lowest.
worst_of_kinds() {  # prefix: lines "NAME WORST ADDED, NOTCH THERE", lowest first
  cat "$work/$1".* | awk '{ if (!($1 in w) || $3 > w[$1]) { w[$1] = $3; n[$1] = $4 } }
    END { for (k in w) print k, w[k], n[k] }' | sort -k2,2n
}
mapfile -t best_plans < <(worst_of_kinds plans | awk -v k="$widest" '$1 ~ "^" k "/"' |
  head -n "$top" | cut -d' ' -f1 | cut -d/ -f2)

# 2. Every kernel in the best plans, beside the fastest bare reads of step 1.
for kind in "${kinds[@]}"; do
  all=()
  for name in $(awk '$1 ~ /^read\// { print $1 }' "$work/plans.$kind" | head -n 2); do
    all+=("$name")
  done
  for plan in "${best_plans[@]}"; do
    for kernel in "${kernels[@]}"; do all+=("$kernel/$plan"); done
  done
  measure "$kind" "$work/kernels.$kind" "${all[@]}"
  echo "$kind words, every kernel in the best plans; over the fastest bare read:"
  show "$work/kernels.$kind"
done

# The row: the plan with the least worst figure in step 2 for the widest kernel, and a kernel
# only where another beats the widest by more than both notches.
read -r chosen chosen_worst chosen_notch < <(worst_of_kinds kernels |
  awk -v k="$widest" '$1 ~ "^" k "/"' | head -n 1)
chosen_plan=${chosen#*/}
read -r fastest fastest_worst fastest_notch < <(worst_of_kinds kernels |
  awk -v p="/$chosen_plan" '$1 !~ /^read\// && substr($1, length($1) - length(p) + 1) == p' |
  head -n 1)
# "PLAN +A / +B; ..." from the widest kernel's figures in one step, the least worst first.
side_by_side() {  # prefix
  for kind in "${kinds[@]}"; do
    awk -v k="$widest" '$1 ~ "^" k "/" { print $1, $3 }' "$work/$1.$kind"
  done | awk '{ v[$1] = v[$1] (v[$1] == "" ? "" : " / ") sprintf("%+.1f", $2)
                if (!($1 in w) || $2 > w[$1]) w[$1] = $2 }
              END { for (k in v) print w[k], k, v[k] }' | sort -n |
    while read -r _ name values; do printf '%s %s; ' "$(plan_words "${name#*/}")" "$values"; done
}
# The plans whose worst figure in step 2 lies within the chosen one's and their notches.
within_noise() {
  worst_of_kinds kernels | awk -v k="$widest" -v c="$chosen" -v a="$chosen_worst" \
    -v n="$chosen_notch" '$1 ~ "^" k "/" && $1 != c && $2 - a <= n + $3 { print $1 }' |
    while read -r name; do printf '%s, ' "$(plan_words "${name#*/}")"; done
}
kib=${chosen_plan%x*} slots=${chosen_plan#*x}
size_words=$([ "$kib" = 1024 ] && echo '1024 * kKiB' || echo "$kib * kKiB")

echo
echo "The row for src/plan.cpp's kMeasuredPlans (widen the model range by hand to the models of"
echo "the same core):"
# Folded at spaces, but never inside a plan's name ("512 KiB x 3").
{
  echo "$row_opening $l2 L2," \
    "$widest, core $cpu, medians of $rounds rounds): the time the tool adds per GiB to the best" \
    "bare read, ordinary / one-byte words: $(side_by_side plans | sed 's/; $//'). Again, the" \
    "best $top: $(side_by_side kernels | sed 's/; $//')."
} | sed -E 's/([0-9]+) (KiB|MiB) x ([0-9])/\1_\2_x_\3/g' | fold -s -w 92 |
  sed 's/ *$//; s/_/ /g; s/^/    \/\/ /'
printf '    {"%s", 0x%X, 0x%X, 0x%X, {%s, %s}},\n' "$vendor" "$family" "$model" "$model" \
  "$size_words" "$slots"
noise=$(within_noise)
[ -z "$noise" ] || echo "(Within noise of $(plan_words "$chosen_plan") in step 2: ${noise%, }.)"
if [ "${fastest%/*}" != "$widest" ] &&
  awk -v a="$chosen_worst" -v b="$fastest_worst" -v n="$chosen_notch" -v m="$fastest_notch" \
    'BEGIN { exit !(a - b > n + m) }'; then
  echo "    // and the kernel ${fastest%/*}: in this plan it adds $fastest_worst ms per GiB, the"
  echo "    // widest ($widest) $chosen_worst (the worse kind of set); the table has no kernel column."
elif [ "${fastest%/*}" = "$widest" ]; then
  echo "(The widest kernel, $widest, is the fastest in this plan: no kernel to name.)"
else
  echo "(The widest kernel, $widest, is within noise of the fastest in this plan, ${fastest%/*}:"
  echo "$chosen_worst ms per GiB against $fastest_worst, the worse kind of set.)"
fi
