#!/usr/bin/env bash
# quorvel.exe under Wine on a display of its own with a window manager: the window comes up titled
# "Quorvel", and Enter on the focused "OK" puts it away into the notification area, as Space does.
# Prints the time from start to the window shown and the program's memory then (no targets).
# program_test.sh WINE_RUN PREFIX PROGRAM.exe
set -euo pipefail
wine_run=$1 prefix=$2 program=$3
fail() { echo "FAILED: $*"; exit 1; }
for tool in Xvfb openbox xdotool; do
  command -v $tool >/dev/null || { echo "SKIPPED: no $tool"; exit 77; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
exec 8<> <(:)
Xvfb -displayfd 8 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
read -r -t 20 display <&8 || fail "Xvfb did not start"
# Wine's desktop process takes the display of the session it starts in: wait for the session of
# the tests before (they run without a display; this one runs alone).
export DISPLAY=:$display WINEPREFIX=$prefix
wineserver -w
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
"$wine_run" "$prefix" cmd /c exit  # Wine's own processes up before the clock starts

window_of_program() { xdotool search --onlyvisible --name '^Quorvel$' 2>/dev/null | head -n 1 || true; }

start=$(date +%s%N)
(cd "$work" && exec "$wine_run" "$prefix" "Z:$program") &
runner=$!
pids+=($runner)
window=
for _ in $(seq 1 300); do
  window=$(window_of_program)
  [ -n "$window" ] && break
  kill -0 "$runner" 2>/dev/null || fail "the program ended before showing its window"
  sleep 0.1
done
[ -n "$window" ] || fail "no window titled Quorvel"
shown=$(date +%s%N)
program_pid=$(pgrep -P "$runner" | head -n 1 || true)
[ -z "$program_pid" ] || pids+=("$program_pid")
rss=$(awk '/^VmRSS/ {print $2}' "/proc/$program_pid/status" 2>/dev/null || echo "?")
echo "under Wine: start to window shown $(((shown - start) / 1000000)) ms, resident memory ${rss} kB"

# The focus is on "OK" (first in tab order); Enter presses it and the window goes away.
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
sleep 0.5
xdotool key --clearmodifiers Return
for _ in $(seq 1 30); do
  [ -z "$(window_of_program)" ] && { echo "Enter on OK put the window away"; exit 0; }
  sleep 0.1
done
fail "Enter on the focused OK left the window shown"
