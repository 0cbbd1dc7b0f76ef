# SPDX-License-Identifier: MIT
# The loops of one assembly file (GNU syntax; x86-64 or aarch64), for bench/kernel_mca.sh,
# which builds with -g (it changes no code) for the source line of each instruction.
#   awk -v prefix=PREFIX -v all=ALL -f bench/asm_loops.awk FILE.s
# Prints "call CALLER CALLEE" for each call, and for each region marked LLVM-MCA-BEGIN/END
# "unit N FUNCTION REGION KIND INSTRUCTIONS STEPS SOURCE-LINES CALLER" (tab-separated), KIND
# being "loop" (the region is straight code in a loop that runs straight from the label of its
# branch back to that branch), "called" (the region is a function of its own, called in such a
# loop elsewhere: CALLER is the loop's function), "outside" (in no loop: not timed) or
# "branching" (not one straight step); STEPS counts the marked regions in the loop. A forward
# branch of the loop that jumps over a call (the reference loop for a flagged group, which clean
# data never runs) skips what it jumps over. The instructions of a loop or called unit go to the
# file PREFIX.N, calls and returns left out (llvm-mca does not model them), and its normalised
# text to PREFIX.N.text. Every loop and every function of the file, with labels normalised to
# ".L", go to the file ALL, for comparing builds. bench/asm_loops_test.sh tests it.
function is_instruction(line) { return line ~ /^[ \t]+[a-z]/ }
# Comments: "//", or "#" before a space (aarch64's "#" starts an immediate).
function strip(line) { sub(/[ \t]*(#[ \t]|#$|\/\/).*$/, "", line); return line }
function mnemonic(line) {
  line = strip(line); sub(/^[ \t]+/, "", line); sub(/[ \t].*$/, "", line); return line
}
function is_conditional(m) {
  return (m ~ /^j/ && m != "jmp") || m ~ /^(cbz|cbnz|tbz|tbnz)$/ ||
         m ~ /^b\.?(eq|ne|cs|hs|cc|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le)$/
}
function is_call(m) { return m == "call" || m == "bl" }
function ends_flow(m) { return m == "jmp" || m == "b" || m == "br" || m ~ /^ret/ }
function symbol(name) {
  sub(/@PLT$/, "", name)
  if (name ~ /^\.L.*\$local$/) { sub(/^\.L/, "", name); sub(/\$local$/, "", name) }
  return name
}
function target(line,   n, f) {
  line = strip(line); n = split(line, f, /[ \t,]+/); return symbol(f[n])
}
function normal(line) {
  line = strip(line); gsub(/\.L[A-Za-z]*[0-9_]+/, ".L", line); gsub(/[ \t]+/, " ", line)
  return line
}
function straight(from, to,   i) {
  for (i = from; i <= to; ++i) if (is_instruction(text[i]) && ends_flow(mnemonic(text[i]))) return 0
  return 1
}
function begin_unit() { unit_count = 0; unit_text = ""; unit_lines = ""; split("", unit_seen) }
# Where a forward branch at line i lands, when that is at most line `to` and the code it skips
# makes a call: the reference loop for a flagged group, which clean data never runs. Else 0.
function lands_past_call(i, to,   t, j) {
  if (!is_conditional(mnemonic(text[i]))) return 0
  t = target(text[i])
  if (!(t in label_at) || label_at[t] <= i || label_at[t] > to) return 0
  for (j = i + 1; j < label_at[t]; ++j)
    if (is_instruction(text[j]) && is_call(mnemonic(text[j]))) return label_at[t]
  return 0
}
function add(from, to, file,   i, resume) {
  for (i = from; i <= to; ++i) {
    if (!is_instruction(text[i]) || i < resume) continue
    resume = lands_past_call(i, to)
    ++unit_count; unit_text = unit_text normal(text[i]) ";"
    if (source_of[i] != "" && !(source_of[i] in unit_seen)) {
      unit_seen[source_of[i]] = 1; unit_lines = unit_lines " " source_of[i]
    }
    if (file == "" || is_call(mnemonic(text[i])) || mnemonic(text[i]) ~ /^ret/) continue
    line = strip(text[i])
    # GNU as takes a byte lane's immediate sign-extended to 64 bits; LLVM's parser only the byte.
    if (line ~ /^[ \t]+movi[ \t]+v[0-9]+\.(8|16)b,/) sub(/0xffffffffffffff/, "0x", line)
    print line > file
  }
}
# The first line of the straight loop that holds line i, its branch back in loop_end; or 0.
function loop_around(i,   j, m, t) {
  for (j = i + 1; j <= NR; ++j) {
    if (!is_instruction(text[j])) continue
    m = mnemonic(text[j])
    if (is_conditional(m) || m == "jmp" || m == "b") {
      t = target(text[j])
      if ((t in label_at) && label_at[t] <= i && function_of[label_at[t]] == function_of[i] &&
          straight(label_at[t], i)) { loop_end = j; return label_at[t] }
    }
    if (ends_flow(m)) return 0
  }
  return 0
}
{ text[NR] = $0
  if ($0 ~ /^[^ \t#\/][^ \t]*:/) {
    name = $0; sub(/:.*$/, "", name); label_at[name] = NR
    if (name !~ /^\./) { current = name; start_of[name] = NR }
  }
  if ($0 ~ /^[ \t]+\.file[ \t]+[0-9]+[ \t]/) {
    file = $0; sub(/"[^"]*$/, "", file); sub(/.*[\/"]/, "", file); file_name[$2] = file
  }
  if ($0 ~ /^[ \t]+\.loc[ \t]/) source = file_name[$2] ":" $3
  function_of[NR] = current; end_of[current] = NR
  if (is_instruction($0)) {
    source_of[NR] = source
    if (is_call(mnemonic($0))) {
      print "call\t" current "\t" target($0); called_at[target($0)] = called_at[target($0)] " " NR
    }
  }
  if ($0 ~ /LLVM-MCA-BEGIN/) {
    region = $0; sub(/.*LLVM-MCA-BEGIN[ \t]*/, "", region)
    begins[++regions] = NR; name_of[regions] = region
  }
  if ($0 ~ /LLVM-MCA-END/) ends[regions] = NR
}
END {
  for (i = 1; i <= NR; ++i) {
    if (!is_instruction(text[i]) || !is_conditional(mnemonic(text[i]))) continue
    t = target(text[i])
    if (!(t in label_at) || label_at[t] > i || function_of[label_at[t]] != function_of[i]) continue
    if (!straight(label_at[t], i - 1)) continue
    begin_unit(); add(label_at[t], i, "")
    print "loop\t" function_of[i] "\t" unit_text > all
  }
  for (f in start_of) {
    begin_unit(); add(start_of[f], end_of[f], ""); print "function\t" f "\t" unit_text > all
  }
  close(all)
  for (r = 1; r <= regions; ++r) {
    b = begins[r]; e = ends[r]; f = function_of[b]; kind = "branching"; steps = 1
    if (straight(b, e)) {
      kind = "outside"
      for (i = b; i <= e; ++i)
        if (is_instruction(text[i]) && is_conditional(mnemonic(text[i]))) kind = "branching"
    }
    begin_unit(); caller = ""
    if (kind == "outside" && (first = loop_around(e))) {
      kind = "loop"; steps = 0
      for (i = first; i <= loop_end; ++i) if (text[i] ~ /LLVM-MCA-BEGIN/) ++steps
      add(first, loop_end, prefix "." r)
    } else if (kind == "outside" && f in called_at) {
      n = split(called_at[f], calls, " ")
      for (c = 1; c <= n; ++c) if ((first = loop_around(calls[c]))) break
      if (first) {
        kind = "called"; caller = function_of[first]
        add(first, loop_end, prefix "." r); add(start_of[f], end_of[f], prefix "." r)
      }
    }
    close(prefix "." r)
    print unit_text > (prefix "." r ".text"); close(prefix "." r ".text")
    printf "unit\t%d\t%s\t%s\t%s\t%d\t%d\t%s\t%s\n", r, f, name_of[r], kind, unit_count, steps,
      unit_lines, caller
  }
}
