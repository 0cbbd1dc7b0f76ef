#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks a built .deb: it holds the binary and the compressed manual page, the page renders
# without a warning, and the packaged binary prints the passing report on the passing example.
#   packaging/check_deb.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT

listing=$(dpkg-deb -c "$deb")
for path in ./usr/bin/validatequodlet ./usr/share/man/man1/validatequodlet.1.gz; do
  grep -q " $path\$" <<<"$listing" || { echo "missing from the package: $path" >&2; exit 1; }
done
dpkg-deb -I "$deb" | grep -q '^ Package: validatequodlet$'

dpkg-deb -x "$deb" "$unpacked"
warnings=$(zcat "$unpacked/usr/share/man/man1/validatequodlet.1.gz" | groff -man -ww -z 2>&1)
[ -z "$warnings" ] || { echo "manual page warnings: $warnings" >&2; exit 1; }

expected=$(printf '\n\n\nTest:  validatequodlet\n\nValidating the testquodlet test. \n%s\n\nResults:\n\nPassed quodlet test\n\n%s\n\nx' \
  '*********************************************************' \
  '*************     END OF RESULTS     *************')
actual=$(cd "$root/examples/passing" && "$unpacked/usr/bin/validatequodlet"; printf x)
[ "$actual" = "$expected" ] || { echo "packaged binary printed something else:" >&2; echo "$actual" >&2; exit 1; }
echo "package ok: $(basename "$deb")"
