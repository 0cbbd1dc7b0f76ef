#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks built packages of the tool, of any architecture: each .deb given, and each listed in a
# .changes given. Each package holds the binary, the compressed manual page, the copyright file,
# changelog.gz and the examples (as examples/ holds them); the page renders without a warning;
# the packaged binary needs libc alone, passes hardening-check and prints the expected report on
# each bundled example, under qemu-user for the architecture the package is labelled with (so a
# wrong label fails); lintian finds nothing in what is given, down to its experimental,
# informational and pedantic tags (-E -I --pedantic, each one a failure): a .changes is linted
# whole, the source package with its binaries. A -dbgsym package is only given to lintian.
#   packaging/check_deb.sh PACKAGE.deb|UPLOAD.changes...
# Installs lintian and devscripts (for hardening-check and dcmd) when they are missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "$*" >&2
  exit 1
}

if ! command -v lintian >/dev/null || ! command -v hardening-check >/dev/null ||
  ! command -v dcmd >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq lintian devscripts >/dev/null
fi

host_arch=$(dpkg --print-architecture)

# True if the compiler's start files (Scrt1.o) carry the control-flow marking `feature`. Debian
# 12's carry none, so no program linked against them is marked, however it was compiled: the
# marking is asked for only where the start files have it.
start_files_marked() {
  local start_file
  start_file=$("$1" -print-file-name=Scrt1.o 2>/dev/null) || return 1
  # (grep -c, not -q: with pipefail, a reader that stops early fails the pipe.)
  readelf -n "$start_file" 2>/dev/null | grep -c "$2" >/dev/null
}

# True if the compiler takes `flag` without a warning, as the build asks (hppa and alpha have
# no stack protector, and only warn that they ignore it).
compiler_takes() {
  echo 'int main() { return 0; }' | "$1" -x c++ -Werror "$2" -o /dev/null - 2>/dev/null
}

# True if the compiler sizes objects at run time, so that the build is fortified at level 3.
# At level 2 nothing in the tool is left to check at run time (every read and poll has a size
# the compiler proves in bounds, and the report's copies have a bound known only at run time),
# so hardening-check rightly finds no fortified call.
fortifies_at_level_3() {
  echo 'int main(int, char** v) { return __builtin_dynamic_object_size(v[0], 0) == 0; }' |
    "$1" -x c++ -fsyntax-only - 2>/dev/null
}

debs=()
for file in "$@"; do
  case $file in
    *.changes) mapfile -t -O "${#debs[@]}" debs < <(dcmd --deb "$file") ;;
    *) debs+=("$file") ;;
  esac
done
((${#debs[@]})) || fail "no package given"

for deb in "${debs[@]}"; do
  deb=$(realpath "$deb")
  name=$(basename "$deb")
  case $name in *-dbgsym_*) continue ;; esac

  listing=$(dpkg-deb -c "$deb")
  for path in ./usr/bin/validatequodlet ./usr/share/man/man1/validatequodlet.1.gz \
    ./usr/share/doc/validatequodlet/copyright ./usr/share/doc/validatequodlet/changelog.gz \
    ./usr/share/doc/validatequodlet/examples/passing/output_a; do
    grep -q " $path\$" <<<"$listing" || fail "$name: missing $path"
  done
  [ "$(dpkg-deb -f "$deb" Package)" = validatequodlet ] || fail "$name: wrong package name"
  arch=$(dpkg-deb -f "$deb" Architecture)
  depends=$(dpkg-deb -f "$deb" Depends)

  # Another architecture's binary runs under qemu-user, with the cross toolchain's libraries
  # where they are installed, else with the multiarch ones.
  compiler=${CXX:-c++}
  run=()
  if [ "$arch" != "$host_arch" ]; then
    triplet=$(dpkg-architecture -f -a "$arch" -qDEB_HOST_GNU_TYPE 2>/dev/null)
    cpu=$(dpkg-architecture -f -a "$arch" -qDEB_HOST_GNU_CPU 2>/dev/null)
    case $cpu in  # qemu's names where they differ from GNU's
      i?86) cpu=i386 ;;
      powerpc) cpu=ppc ;;
      powerpc64) cpu=ppc64 ;;
      powerpc64le) cpu=ppc64le ;;
    esac
    libraries=/usr/$triplet
    [ -d "$libraries/lib" ] || libraries=/
    run=("qemu-$cpu" -L "$libraries")
    compiler=$triplet-g++
  fi

  unpacked=$work/$name
  dpkg-deb -x "$deb" "$unpacked"
  binary=$unpacked/usr/bin/validatequodlet
  # The examples as the source has them, files shared by the two shipped once and linked.
  diff -r "$root/examples" "$unpacked/usr/share/doc/validatequodlet/examples" >/dev/null ||
    fail "$name: the packaged examples differ from examples/"
  warnings=$(zcat "$unpacked/usr/share/man/man1/validatequodlet.1.gz" | groff -man -ww -z 2>&1)
  [ -z "$warnings" ] || fail "$name: manual page warnings: $warnings"
  cmake -DREADELF=readelf -DBINARY="$binary" -P "$root/tests/check_needed.cmake" ||
    fail "$name: needs more than libc"

  # hardening-check knows x86's control-flow marking alone; arm64's is checked here: the
  # marking where the start files have it, else the return-address signing in the code.
  hardening_options=()
  case $arch in
    amd64 | i386 | x32)
      start_files_marked "$compiler" 'x86 feature: IBT, SHSTK' ||
        hardening_options+=(--nocfprotection)
      ;;
    *) hardening_options+=(--nocfprotection) ;;
  esac
  if [ "$arch" = arm64 ]; then
    if start_files_marked "$compiler" 'AArch64 feature: BTI, PAC'; then
      readelf -n "$binary" | grep -c 'AArch64 feature: BTI, PAC' >/dev/null ||
        fail "$name: not marked for branch protection"
    elif command -v "$triplet-objdump" >/dev/null; then
      "$triplet-objdump" -d "$binary" | grep -c paciasp >/dev/null ||
        fail "$name: built without branch protection"
    fi
  fi
  compiler_takes "$compiler" -fstack-protector-strong || hardening_options+=(--nostackprotector)
  fortifies_at_level_3 "$compiler" || hardening_options+=(--nofortify)
  hardening-check "${hardening_options[@]}" "$binary" || fail "$name: not hardened"

  for example in "$root"/examples/*/; do
    example_name=$(basename "$example")
    (cd "$example" && "${run[@]}" "$binary") >"$work/report" ||
      fail "$name: exited with status $? on examples/$example_name"
    cmp -s "$work/report" "$root/examples/$example_name.report" ||
      fail "$name: the packaged binary printed another report on examples/$example_name"
  done
  echo "package ok: $deb ($arch, depends on $depends)"
done

lintian -E -I --pedantic --fail-on error,warning,info,pedantic,experimental "$@"
echo "lintian: no tags on $*"
