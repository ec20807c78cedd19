#!/usr/bin/env bash
# Runs a program of the Windows build under Wine: wine-run.sh [--test-program] PREFIX PROGRAM
# [ARGUMENTS...].
#
# The first start of a Wine prefix takes seconds, so every test of a run shares one prefix in the
# build folder, made here once (under a lock: tests running side by side wait for it instead of
# making it twice). A caller that sets WINEDLLOVERRIDES keeps its own; WINEDEBUG stays quiet.
set -euo pipefail
# A test program writes its first line before anything of its own can fail: one that ends with
# no output at all never got that far, and Wine's start is what failed (seen once in many
# thousand starts, with no message, while another Wine program of the prefix was running). Such
# a start is said and made once more; any other failure stands as it is.
test_program=
if [ "${1:-}" = --test-program ]; then
  test_program=1
  shift
fi
prefix=$1
shift
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
# Wine puts its own wsock32 in place of a native one unless told otherwise, even when the program
# names the file by its full path; Windows loads the file named. The tests' stand-in modules are
# native DLLs named wsock32.dll. No prompt for the .NET and HTML engines nothing here uses.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-wsock32=n,b;mscoree,mshtml=}
# Debian keeps the 64-bit loader out of PATH; the plain "wine" wrapper asks for a 32-bit one.
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)

if [ ! -f "$prefix/.quorvel-ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -f "$prefix/.quorvel-ready" ]; then
    WINEDLLOVERRIDES=mscoree,mshtml= "$wine" wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
    touch "$prefix/.quorvel-ready"
  fi
  flock -u 9
  exec 9>&-
fi
# Wine's own background processes (services, devices) start with the first program and inherit
# its output; a caller reading that output would wait for them to end. The program writes into a
# file instead, passed on once it has ended.
out=$(mktemp "${TMPDIR:-/tmp}/quorvel-wine-XXXXXX")
trap 'rm -f "$out"' EXIT
status=0
"$wine" "$@" </dev/null >"$out" 2>&1 || status=$?
if [ -n "$test_program" ] && [ "$status" -ne 0 ] && [ ! -s "$out" ]; then
  echo "wine-run.sh: Wine ended with status $status before the test program wrote anything; starting it once more"
  status=0
  "$wine" "$@" </dev/null >"$out" 2>&1 || status=$?
fi
cat "$out"
exit "$status"
