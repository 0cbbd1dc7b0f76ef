#!/bin/sh
# SPDX-License-Identifier: MIT
# The emulator of the Windows toolchain: runs a Windows program under Wine in a prefix of its own.
#   sh wine-run.sh PREFIX PROGRAM.exe ARGUMENTS...
# The prefix is made on first use, by one process while any started beside it wait, and with
# Wine's notices about it thrown away: a test must see only the program's own output. Wine's
# Mono and Gecko are left out, as nothing here needs .NET or HTML.
set -eu
WINEPREFIX=$1
shift
case $WINEPREFIX in /*) ;; *) WINEPREFIX=$PWD/$WINEPREFIX ;; esac  # Wine takes only a full path
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/.made" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.made" ]; then
      wine wineboot --init >/dev/null 2>&1
      wineserver --wait
      touch "$WINEPREFIX/.made"
    fi
  ) 9>"$WINEPREFIX/.lock"
fi
# Wine's server and its services start with the first program of a session and hold that
# program's standard error open until the session ends, so that CTest would wait on that one
# test for the whole run. So the session starts apart, with none of our output, once.
(
  flock 9
  if wineserver -p5 </dev/null >/dev/null 2>&1 9>&-; then
    wine wineboot </dev/null >/dev/null 2>&1 9>&-
  fi
) 9>"$WINEPREFIX/.lock"
exec wine "$@"
