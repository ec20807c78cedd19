#!/usr/bin/env bash
# Runs a test program of the Windows build under Wine on an X display of its own: the backend's
# windows need one, and without it Wine creates none.
# with_display.sh WINE_RUN PREFIX PROGRAM [ARGUMENTS...]
set -euo pipefail
wine_run=$1 prefix=$2
shift 2
command -v Xvfb >/dev/null || { echo "SKIPPED: no Xvfb"; exit 77; }
exec 8<> <(:)
Xvfb -displayfd 8 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
read -r -t 20 display <&8 || { echo "FAILED: Xvfb did not start"; exit 1; }
# Wine's desktop process takes the display of the session it starts in: wait for the session of
# the tests before (they run without a display; this one runs alone).
WINEPREFIX=$prefix wineserver -w
DISPLAY=:$display "$wine_run" "$prefix" "$@"
