#!/usr/bin/env bash
# quorvel.exe under Wine on a display of its own with a window manager: the window comes up titled
# "Quorvel" with the layout's client size of 196 x 59 at 96 pixels per inch, and Enter on the
# focused "OK" puts it away into the notification area, as Space does. At 144 pixels per inch
# (150 %) the window is half as large again. Prints the time from start to the window shown and
# the program's memory then (no targets).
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

# The main window: the application's taskbar window has the same title but no size.
window_of_program() {
  local w
  for w in $(xdotool search --onlyvisible --name '^Quorvel$' 2>/dev/null || true); do
    [ "$(xwininfo -id "$w" 2>/dev/null | awk '/Width:/ {print $2}')" -gt 1 ] 2>/dev/null && echo "$w" && return
  done
  return 0
}

# As on Windows, where a new scale takes effect at the next sign-in, Wine 10 keeps the scale its
# session started with: the session of the change ends before the program starts in a new one.
set_pixels_per_inch() {
  "$wine_run" "$prefix" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null
  "$wine_run" "$prefix" reg add 'HKCC\Software\Fonts' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null
  wineserver -w
}

# Starts the program and waits for its window: sets window, runner and program_pid.
start_program() {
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
}

# Ends the program by its id and waits for Wine's session to end with it, so that the next start
# reads the settings anew.
stop_program() {
  [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
  wait "$runner" 2>/dev/null || true
  wineserver -w
}

client_size() { xwininfo -id "$window" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}'; }

set_pixels_per_inch 96
trap 'set_pixels_per_inch 96 >/dev/null 2>&1 || true; cleanup' EXIT
start_program
rss=$(awk '/^VmRSS/ {print $2}' "/proc/$program_pid/status" 2>/dev/null || echo "?")
echo "under Wine: start to window shown $(((shown - start) / 1000000)) ms, resident memory ${rss} kB"
sleep 0.5
[ "$(client_size)" = "196x59" ] || fail "client area at 96 pixels per inch is $(client_size), not 196x59"

# The focus is on "OK" (first in tab order); Enter presses it and the window goes away.
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
sleep 0.5
xdotool key --clearmodifiers Return
docked=
for _ in $(seq 1 30); do
  [ -z "$(window_of_program)" ] && docked=1 && break
  sleep 0.1
done
[ -n "$docked" ] || fail "Enter on the focused OK left the window shown"
echo "Enter on OK put the window away"
stop_program

# 150 %: the layout scales by the font's line height there (20 pixels against the layout's 13).
set_pixels_per_inch 144
start_program
sleep 0.5
read -r width height < <(client_size | tr x ' ')
echo "client area at 144 pixels per inch: ${width}x${height}"
((width >= 196 * 14 / 10 && width <= 196 * 17 / 10 && height >= 59 * 14 / 10 && height <= 59 * 17 / 10)) ||
  fail "at 144 pixels per inch the client area is ${width}x${height}, not about 1.5 times 196x59"
stop_program
