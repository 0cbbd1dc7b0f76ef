#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks built .debs of the tool. Each package holds the binary, the compressed manual page, the
# copyright file and changelog.gz; the page renders without a warning; the packaged binary
# needs libc alone, passes hardening-check and prints the passing report on the passing example;
# lintian finds nothing, down to its pedantic and informational tags; and all the packages
# given hold the same files. A -dbgsym package is only given to lintian.
#   packaging/check_deb.sh PACKAGE.deb [PACKAGE.deb | PACKAGE-dbgsym.deb ...]
# Installs lintian and devscripts (for hardening-check) when they are missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "$*" >&2
  exit 1
}

if ! command -v lintian >/dev/null || ! command -v hardening-check >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq lintian devscripts >/dev/null
fi

# Debian 12's own start files (Scrt1.o and friends) carry no IBT/SHSTK marking, so no program
# linked against them is marked for control-flow protection, however it was compiled (the tool
# is compiled with -fcf-protection). Ask for the marking only where the start files have it.
hardening_options=()
start_file=$(${CXX:-c++} -print-file-name=Scrt1.o)
if ! readelf -n "$start_file" 2>/dev/null | grep -q 'x86 feature: IBT, SHSTK'; then
  hardening_options+=(--nocfprotection)
fi

expected=$(printf '\n\n\nTest:  validatequodlet\n\nValidating the testquodlet test. \n%s\n\nResults:\n\nPassed quodlet test\n\n%s\n\nx' \
  '*********************************************************' \
  '*************     END OF RESULTS     *************')

first_listing=
for deb in "$@"; do
  deb=$(realpath "$deb")
  name=$(basename "$deb")
  case $name in *-dbgsym_*) continue ;; esac

  listing=$(dpkg-deb -c "$deb")
  for path in ./usr/bin/validatequodlet ./usr/share/man/man1/validatequodlet.1.gz \
    ./usr/share/doc/validatequodlet/copyright ./usr/share/doc/validatequodlet/changelog.gz; do
    grep -q " $path\$" <<<"$listing" || fail "$name: missing $path"
  done
  dpkg-deb -I "$deb" | grep -q '^ Package: validatequodlet$' || fail "$name: wrong package name"

  # The same files, with the same modes, in every package.
  files=$(awk '$6 != "./" {print $1, $6}' <<<"$listing")
  if [ -z "$first_listing" ]; then
    first_listing=$files
  elif [ "$files" != "$first_listing" ]; then
    diff <(echo "$first_listing") <(echo "$files") >&2 || true
    fail "$name: holds other files than $1"
  fi

  unpacked=$work/$name
  dpkg-deb -x "$deb" "$unpacked"
  binary=$unpacked/usr/bin/validatequodlet
  warnings=$(zcat "$unpacked/usr/share/man/man1/validatequodlet.1.gz" | groff -man -ww -z 2>&1)
  [ -z "$warnings" ] || fail "$name: manual page warnings: $warnings"
  cmake -DREADELF=readelf -DBINARY="$binary" -P "$root/tests/check_needed.cmake" ||
    fail "$name: needs more than libc"
  hardening-check "${hardening_options[@]}" "$binary" || fail "$name: not hardened"
  actual=$(cd "$root/examples/passing" && "$binary"; printf x)
  [ "$actual" = "$expected" ] || fail "$name: the packaged binary printed something else: $actual"
  echo "package ok: $deb"
done

lintian --pedantic --display-info --fail-on error,warning,info "$@"
echo "lintian: no tags on $*"
