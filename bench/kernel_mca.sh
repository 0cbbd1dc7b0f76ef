#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Predicted speed of each kernel's main loop on CPUs no machine here has, from llvm-mca's models
# of them: bytes per cycle = the bytes one pass of the loop tests / llvm-mca's cycles per pass
# (Total Cycles / Iterations). A kernel marks one step of its main loop with
# VALIDATEQUODLET_MCA_BEGIN/END (src/kernels/kernel.h), the region's name ending in the bytes
# the step tests. The markers only find the loop; what is timed is the loop around the step,
# from the label its branch back goes to, to that branch, with its counting and its test (where
# the step is a function the loop calls, the loop and that function), but without the code a
# branch jumps over on clean data: the call of the reference loop for a flagged group.
#
# Every .cpp under src/kernels/ and candidates/ is compiled with the markers on: for x86-64 with
# the compiler and flags of the bench build, for aarch64 with clang-19 (and with
# aarch64-linux-gnu-g++, which builds the arm64 package, where it is installed) and the same
# flags; files without markers for an architecture are left out. Each rule's loop (letter a, letter m, no letter) is told
# apart by compiling calls of the kernel with that rule, inlined, and finding the kernel's own
# loop built from the same source lines; a kernel file is taken to define its scan function as
# scan(block, size, after_space, rule). Each loop is also compared with the build without
# markers. Beside llvm-mca's own skylake-avx512 prediction, a bound of Skylake-SP's own for each
# x86 loop ("skx ports"): real Skylake-SP cores run 512-bit vector work on ports 0 and 5 only
# (port 1's vector unit is off while 512-bit micro-operations are in flight), which llvm-mca's
# model does not know: bytes per pass / (the micro-operations that llvm-mca's skylake-avx512
# resource view books on ports 0, 1 and 5 for the loop's vector instructions, those that name a
# zmm, ymm, xmm or mask register, less plain loads, which the cores run on load ports alone,
# divided by 2 ports for a loop with 512-bit code, by 3 for one without). Compare a 512-bit loop's
# figure at that core's lower clock for 512-bit work (0.75x on the one measured). Last, a
# calibration: bench/kernel_speed.sh measures the kernels this CPU runs, set
# beside the prediction for this CPU's llvm-mca model.
#
#   bench/kernel_mca.sh     needs clang-19 and llvm-19 (apt-get install clang-19 llvm-19
#                           g++-aarch64-linux-gnu, the last for the aarch64 headers);
#                           ITERATIONS=N (default 1000); ROUNDS=N and CPU=N go to
#                           bench/kernel_speed.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
iterations=${ITERATIONS:-1000}
x86_models=(haswell skylake-avx512 icelake-server sapphirerapids znver3 znver4 znver5)
arm_models=(neoverse-n1 neoverse-v1 neoverse-v2)
rules=(a m none)
for program in clang-19 clang++-19 llvm-mca-19 ninja; do
  command -v "$program" >/dev/null ||
    { echo "$0: needs $program (apt-get install clang-19 llvm-19 ninja-build)" >&2; exit 1; }
done

cmake --workflow --preset bench >/dev/null
build=$root/build/bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
commands=$(ninja -C "$build" -t commands validatequodlet_core validatequodlet_candidates)

# An assembly file's loops and marked regions: bench/asm_loops.awk says what it prints.
units_awk=$root/bench/asm_loops.awk

# From the index of the calls under each rule (first) and the kernel's own (second): the own
# unit built from most nearly the same source lines as the one loop the call with `rule`
# reaches, and how alike they are (lines in both / lines in either); or "none" and why.
read -r -d '' match_awk <<'AWK' || true
FNR == NR {
  if ($1 == "call") callees[$2] = callees[$2] " " $3
  if ($1 == "unit" && ($5 == "loop" || $5 == "called")) { found_in[$2] = $3; lines[$2] = $8 }
  next
}
$1 == "unit" && ($5 == "loop" || $5 == "called") { own[$2] = $8 }
END {
  queue[1] = "mca_rule_" rule; reached[queue[1]] = 1; q = 1; queued = 1
  while (q <= queued) {
    n = split(callees[queue[q]], next_ones, " ")
    for (i = 1; i <= n; ++i)
      if (!(next_ones[i] in reached)) { reached[next_ones[i]] = 1; queue[++queued] = next_ones[i] }
    ++q
  }
  count = 0
  for (u in found_in) if (found_in[u] in reached) { ++count; unit = u }
  if (count != 1) { print "none", count " loops reached"; exit }
  n = split(lines[unit], x, " "); split("", mine); for (i = 1; i <= n; ++i) mine[x[i]] = 1
  best = ""
  for (o in own) {
    m = split(own[o], y, " "); shared = 0
    for (i = 1; i <= m; ++i) if (y[i] in mine) ++shared
    score = shared / (n + m - shared)
    if (best == "" || score > top) { best = o; top = score; ties = 0 } else if (score == top) ++ties
  }
  # A tie: loops built from the same source lines (one template for two rules, differing in
  # constants alone), so timing either tells the same.
  if (best == "") print "none", "the kernel has no loop of its own"
  else printf "%s %.2f\n", best, top
}
AWK

# A timed unit (its normalised text) against the build without markers: the nearest loop of
# the same function there (for a called step, the nearest loop of the caller and the function),
# compared instruction by instruction, mnemonics only.
read -r -d '' compare_awk <<'AWK' || true
function mnemonics(text,   x, n, i, list) {
  n = split(text, x, ";"); list = ""
  for (i = 1; i < n; ++i) { sub(/^ /, "", x[i]); sub(/ .*/, "", x[i]); list = list " " x[i] }
  return list
}
function apart(a, b,   x, y, i, n, m, count, d) {
  n = split(a, x, " "); m = split(b, y, " "); split("", count)
  for (i = 1; i <= n; ++i) ++count[x[i]]
  for (i = 1; i <= m; ++i) --count[y[i]]
  d = 0; for (i in count) d += count[i] < 0 ? -count[i] : count[i]
  return d
}
$1 == "loop" && $2 == (kind == "called" ? c : f) { loops[++n] = $3 }
$1 == "function" && $2 == f { body = $3 }
END {
  best = -1; size = split(unit, z, ";") - 1
  for (i = 1; i <= n; ++i) {
    other = kind == "called" ? loops[i] body : loops[i]
    d = apart(mnemonics(unit), mnemonics(other))
    if (best < 0 || d < best || (d == best && other == unit)) { best = d; nearest = other }
  }
  if (best < 0) { printf "%d instructions, no loop like it without markers\n", size; exit }
  verdict = best == 1 ? "1 instruction differs" : best " instructions differ"
  if (best == 0) verdict = nearest == unit ? "the same text" : "the same instructions"
  printf "%d instructions, %d without markers: %s\n", size, split(nearest, z, ";") - 1, verdict
}
AWK

# The bench build's compile command for a file, without its dependency and output options.
compile_command() {  # file
  awk -v file="$1" '$NF == file && $(NF - 1) == "-c" {
    for (i = 1; i < NF - 1; ++i) {
      if ($i == "-MD") continue
      if ($i == "-MT" || $i == "-MF" || $i == "-o") { ++i; continue }
      printf "%s ", $i
    }
    exit }' <<<"$commands"
}

# Calls of the kernel in `file` under each rule, inlined (GCC: with the kernel's own target).
rule_calls() {  # file kernel
  printf '#include "%s"\n' "$1"
  printf '#if defined(__GNUC__) && !defined(__clang__)\n'
  printf '#define MCA_CALL __attribute__((flatten, copy(VALIDATEQUODLET_KERNELS_NAMESPACE::scan)))\n'
  printf '#else\n#define MCA_CALL __attribute__((flatten))\n#endif\n'
  local rule value
  for rule in "${rules[@]}"; do
    value="validatequodlet::letter_rule('$rule')"
    [ "$rule" = none ] && value="validatequodlet::no_letter_rule()"
    printf 'extern "C" MCA_CALL std::size_t mca_rule_%s(const unsigned char* b, std::size_t n) ' \
      "$rule"
    printf '{ return VALIDATEQUODLET_KERNELS_NAMESPACE::scan(b, n, true, %s); }\n' "$value"
  done
}

# Whether an llvm-mca model's CPU runs an x86 kernel: what the kernel needs, by the program's
# own table, among the CPU's features as clang knows them.
needs=$("$build/bench/kernel_speed" --needs)
model_runs() {  # build kernel model
  [[ $1 == x86_64* ]] || return 0
  local features feature macro macros
  features=$(awk -v k="$2" '$1 == k { print $2 }' <<<"$needs")
  { [ -z "$features" ] || [ "$features" = - ]; } && return 0
  macros=$(clang-19 -march="$3" -dM -E -x c /dev/null)
  for feature in ${features//,/ }; do
    macro=${feature^^}
    [ "$macro" = BMI1 ] && macro=BMI  # the compilers' name for BMI1
    grep -q "__${macro}__" <<<"$macros" || return 1
  done
}

triple_of() { [[ $1 == x86_64* ]] && echo x86_64-linux-gnu || echo aarch64-linux-gnu; }

# The bound "skx ports" (see above) for a loop, in bytes per cycle; "-" for a loop without
# vector code.
two_port_bound() {  # bytes loop-file
  llvm-mca-19 -mtriple=x86_64-linux-gnu -mcpu=skylake-avx512 -iterations=100 \
    -instruction-info=false "$2" | awk -v bytes="$1" '
    /^Resources:/ { listing = 1; next }
    /^Resource pressure per iteration:/ { listing = 0; next }
    listing && /^\[[0-9]+\]/ {
      ++resources; if ($NF ~ /^SKXPort[015]$/) vector_port[resources] = 1; next }
    /^Resource pressure by instruction:/ { by_instruction = 1; next }
    by_instruction && /Instructions:/ { next }
    by_instruction && NF > resources {
      text = ""; for (i = resources + 1; i <= NF; ++i) text = text " " $i
      if (text !~ /%([xyz]mm[0-9]+|k[0-7])/) next
      if (text ~ /%zmm/) wide = 1
      # A plain load: a move from memory into a register.
      if ($(resources + 1) ~ /^v?mov(dq[au](8|16|32|64)?|[au]p[sd])$/ && text ~ /\).*,[^()]*$/) next
      for (i = 1; i <= resources; ++i) if (i in vector_port && $i != "-") uops += $i
    }
    END { if (uops == 0) print "-"; else printf "%.2f\n", bytes / (uops / (wide ? 2 : 3)) }'
}

cycles_per_pass() {  # triple model loop-file
  llvm-mca-19 -mtriple="$1" -mcpu="$2" -iterations="$iterations" "$3" |
    awk '/^Iterations:/ { n = $2 } /^Total Cycles:/ { c = $3 } END { printf "%.3f\n", c / n }'
}

results=$work/results  # build kernel rules bytes instructions kind alike unit-file markers...
checks=$work/checks
: >"$results"
: >"$checks"

analyse() {  # build file command...
  local build_name=$1 file=$2 kernel
  shift 2
  kernel=$(basename "$file" .cpp)
  local out=$work/$build_name/$kernel
  mkdir -p "$out"
  "$@" -g -DVALIDATEQUODLET_MCA_MARKERS -S -o "$out/marked.s" "$file"
  grep -q LLVM-MCA-BEGIN "$out/marked.s" || return 0
  "$@" -g -S -o "$out/plain.s" "$file"
  rule_calls "$file" "$kernel" >"$out/rules.cpp"
  "$@" -g -fno-semantic-interposition -DVALIDATEQUODLET_MCA_MARKERS -S -o "$out/rules.s" \
    "$out/rules.cpp"
  awk -v prefix="$out/own" -v all="$out/own.all" -f "$units_awk" "$out/marked.s" >"$out/own.index"
  awk -v prefix="$out/rules" -v all="$out/rules.all" -f "$units_awk" "$out/rules.s" \
    >"$out/rules.index"
  awk -v prefix="$out/plain" -v all="$out/plain.all" -f "$units_awk" "$out/plain.s" >/dev/null
  awk -F'\t' -v b="$build_name" -v k="$kernel" '$1 == "unit" { ++regions; ++kinds[$5] } END {
    split("loop called outside branching", order, " ")
    meaning["loop"] = "in a loop"; meaning["called"] = "in a function a loop calls"
    meaning["outside"] = "outside any loop (not timed)"
    meaning["branching"] = "not straight code (not timed)"
    printf "%s %s: %d marked steps:", b, k, regions
    for (i = 1; i <= 4; ++i)
      if (order[i] in kinds) printf " %d %s;", kinds[order[i]], meaning[order[i]]
    printf "\n" }' "$out/own.index" >>"$checks"

  local rule found unit alike record function_name instructions steps kind region caller bytes
  local markers
  declare -A rules_of=() line_of=()
  for rule in "${rules[@]}"; do
    found=$(awk -F'\t' -v rule="$rule" "$match_awk" "$out/rules.index" "$out/own.index")
    read -r unit alike <<<"$found"
    if [ "$unit" = none ]; then
      echo "$build_name $kernel: rule $rule not timed: $alike" >>"$checks"
      continue
    fi
    record=$(awk -F'\t' -v u="$unit" '$1 == "unit" && $2 == u' "$out/own.index")
    IFS=$'\t' read -r _ _ function_name region kind instructions steps _ caller <<<"$record"
    bytes=$(($(grep -oE '[0-9]+$' <<<"$region") * steps))
    markers=$(awk -F'\t' -v f="$function_name" -v c="$caller" -v kind="$kind" \
      -v unit="$(cat "$out/own.$unit.text")" "$compare_awk" "$out/plain.all")
    rules_of[$unit]="${rules_of[$unit]:+${rules_of[$unit]},}$rule"
    line_of[$unit]="$kernel RULES $bytes $instructions $kind $alike $out/own.$unit $markers"
  done
  for unit in "${!rules_of[@]}"; do
    echo "$build_name ${line_of[$unit]/RULES/${rules_of[$unit]}}" >>"$results"
  done
}

read -ra x86_compile <<<"$(compile_command "$root/src/kernels/portable.cpp")"
declare -A compiler_of=([x86_64]="$("${x86_compile[0]}" --version | head -n 1)")
arm_flags=()
for word in "${x86_compile[@]:1}"; do
  [ "$word" = -fcf-protection ] && word=-mbranch-protection=standard  # what arm64 builds take
  arm_flags+=("$word")
done
compiler_of[aarch64-clang]=$(clang++-19 --version | head -n 1)
builds=(x86_64 aarch64-clang)
if command -v aarch64-linux-gnu-g++ >/dev/null; then
  compiler_of[aarch64-g++]=$(aarch64-linux-gnu-g++ --version | head -n 1)
  builds+=(aarch64-g++)
fi
for file in "$root"/src/kernels/*.cpp "$root"/candidates/*.cpp; do
  read -ra compile <<<"$(compile_command "$file")"
  [ ${#compile[@]} -gt 0 ] || compile=("${x86_compile[@]}")
  analyse x86_64 "$file" "${compile[@]}"
  analyse aarch64-clang "$file" clang++-19 --target=aarch64-linux-gnu "${arm_flags[@]}"
  [ -z "${compiler_of[aarch64-g++]:-}" ] ||
    analyse aarch64-g++ "$file" aarch64-linux-gnu-g++ "${arm_flags[@]}"
done

table() {  # build models...
  local build_name=$1 triple
  triple=$(triple_of "$1")
  shift
  printf '%-16s %-7s %5s %6s' kernel rules bytes insns
  printf ' %14s' "$@"
  [[ $build_name == x86_64 ]] && printf ' %14s' "skx ports"
  printf '\n'
  local kernel rule_list bytes instructions kind unit model
  while read -r _ kernel rule_list bytes instructions kind _ unit _; do
    [ "$kind" = called ] && instructions="${instructions}c"
    printf '%-16s %-7s %5d %6s' "$kernel" "$rule_list" "$bytes" "$instructions"
    for model in "$@"; do
      if model_runs "$build_name" "$kernel" "$model"; then
        printf ' %14.2f' "$(awk -v b="$bytes" -v c="$(cycles_per_pass "$triple" "$model" "$unit")" \
          'BEGIN { print b / c }')"
      else
        printf ' %14s' -
      fi
    done
    [[ $build_name == x86_64 ]] && printf ' %14s' "$(two_port_bound "$bytes" "$unit")"
    printf '\n'
  done < <(awk -v b="$build_name" '$1 == b' "$results" | sort -k2,2 -k3,3)
}

echo "llvm-mca-19 predictions in bytes per cycle: bytes per pass of the main loop / cycles per"
echo "pass, over $iterations passes. rules: letter a, letter m, none (no letter), those that run"
echo "the loop; insns: instructions in the loop (c: the loop calls the step, a function of its"
echo "own: both are timed, but for the call and the return); -: the model's CPU lacks what the"
echo "kernel needs. skx ports: Skylake-SP's bound, 512-bit work on ports 0 and 5 only: bytes per"
echo "pass / (the vector micro-operations, less plain loads, that skylake-avx512's resource view"
echo "books on ports 0, 1 and 5, / 2 ports with 512-bit code in the loop, / 3 without)."
for build_name in "${builds[@]}"; do
  echo
  echo "$build_name, ${compiler_of[$build_name]}:"
  if [[ $build_name == x86_64 ]]; then table "$build_name" "${x86_models[@]}"; else
    table "$build_name" "${arm_models[@]}"
  fi
done
echo
echo "Checks: each timed loop against the same build without markers, and how alike the rule's"
echo "call and the loop it was matched to are (source lines in both / in either):"
awk '{ printf "  %s %s %s: alike %s; %s", $1, $2, $3, $7, $9
       for (i = 10; i <= NF; ++i) printf " %s", $i; printf "\n" }' "$results" | sort
sed 's/^/  /' "$checks"

# This CPU's model, as clang names it for -march=native.
host_model=$(clang-19 -march=native -x c -c /dev/null -o /dev/null -### 2>&1 |
  grep -oE '"-target-cpu" "[^"]+"' | cut -d'"' -f4)
echo
echo "Calibration: bytes per cycle measured here by bench/kernel_speed.sh (ordinary words), and"
echo "predicted for this CPU's llvm-mca model, $host_model ($(grep -m1 'model name' /proc/cpuinfo |
  cut -d: -f2 | sed 's/^ //')):"
measured=$("$root/bench/kernel_speed.sh" | grep ' ordinary ')
printf '%-16s %-5s %9s %10s %19s\n' kernel rule measured predicted predicted/measured
while read -r _ kernel rule_list bytes _ _ _ unit _; do
  for rule in ${rule_list//,/ }; do
    pattern="letter $rule"
    [ "$rule" = none ] && pattern="no letter"
    value=$(awk -v k="$kernel" -v p="$pattern" '$1 == k && $3 " " $4 == p { print $(NF - 4) }' \
      <<<"$measured")
    [ -n "$value" ] || continue
    cycles=$(cycles_per_pass x86_64-linux-gnu "$host_model" "$unit")
    awk -v k="$kernel" -v r="$rule" -v m="$value" -v b="$bytes" -v c="$cycles" \
      'BEGIN { printf "%-16s %-5s %9.2f %10.2f %19.2f\n", k, r, m, b / c, b / c / m }'
  done
done < <(awk '$1 == "x86_64"' "$results" | sort -k2,2 -k3,3)
