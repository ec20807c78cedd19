#!/usr/bin/env bash
# The installer under Wine: a silent install puts the program into Program Files with a Start-menu
# entry and an entry in the installed programs (with its publisher, size and web page); the
# installed program and the zip's are the same file, without debugging sections. With the
# installed program running, a reinstall and an uninstall end it as "Exit" does (status 0, its
# history written) and then replace or remove its file; with a copy that does not end (stopped),
# both end with status 2 having changed nothing. A silent uninstall takes away everything the
# install made. The portable zip holds the program alone. Prints how long the installer waited.
# installer_test.sh WINE_RUN PREFIX SETUP.exe PORTABLE.zip OBJDUMP
set -euo pipefail
wine_run=$1 prefix=$2 setup=$3 zip=$4 objdump=$5
fail() { echo "FAILED: $*"; exit 1; }
# Runs a command; says how long it took.
timed() {
  local what=$1 begin status=0
  shift
  begin=$(date +%s%N)
  "$@" || status=$?
  echo "$what: $(((($(date +%s%N) - begin) / 1000000))) ms, status $status"
  return "$status"
}

# Everything runs on a display of its own: Wine's desktop process takes the display of the session
# it starts in, so the session starts here, after the tests before this one have left it (they run
# without a display; this test runs alone). The display and the program are ended by their ids.
command -v Xvfb >/dev/null || { echo "SKIPPED: no Xvfb"; exit 77; }
work=$(mktemp -d)
xvfb=
starter= program=
cleanup() {
  cat "$work/out" 2>/dev/null || true
  if [ -n "$program" ]; then kill -CONT "$program" 2>/dev/null || true; kill "$program" 2>/dev/null || true; fi
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
exec 8<> <(:)
Xvfb -displayfd 8 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
read -r -t 20 display <&8 || fail "Xvfb did not start"
export DISPLAY=:$display WINEPREFIX=$prefix
wineserver -w

[ "$(unzip -Z1 "$zip" | sort | tr '\n' ' ')" = "Quorvel/ Quorvel/quorvel.exe " ] || fail "zip holds $(unzip -Z1 "$zip")"

"$wine_run" "$prefix" cmd /c exit  # the prefix exists from here on
drive=$prefix/drive_c
dir="$drive/Program Files/Quorvel"
link="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Quorvel.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvel'
rm -rf "$dir"
before=$(cd "$drive" && find . -path ./users -prune -o -print | sort)

timed "the installer, nothing running" "$wine_run" "$prefix" "Z:$setup" /S || fail "the installer ended with $?"
[ -f "$dir/quorvel.exe" ] || fail "no $dir/quorvel.exe"
[ -f "$dir/uninstall.exe" ] || fail "no uninstaller"
[ -f "$link" ] || fail "no Start-menu entry"
value() { "$wine_run" "$prefix" reg query "$key" /v "$1" | tr -d '\r' | awk -v name="$1" '$1 == name {print $3}'; }
[ "$(value DisplayName)" = Quorvel ] || fail "no entry in the installed programs"
for name in Publisher URLInfoAbout HelpLink EstimatedSize; do
  echo "the entry's $name: $("$wine_run" "$prefix" reg query "$key" /v $name | tr -d '\r' | grep -E "^ +$name" | sed 's/.*REG_[A-Z]* *//')"
done
"$wine_run" "$prefix" reg query "$key" /v Publisher | grep -q 'The Quorvel developers' || fail "no publisher"
[ "$(value URLInfoAbout)" = https://quorvel.org/ ] || fail "no web page"
size=$(($(value EstimatedSize)))
kib=$(($(stat -c %s "$dir/quorvel.exe") / 1024 + $(stat -c %s "$dir/uninstall.exe") / 1024))
((size >= kib && size <= kib + 4)) || fail "the estimated size is $size KiB, the folder holds about $kib KiB"

# The zip and the installer ship the same program, without debugging sections.
unzip -p "$zip" Quorvel/quorvel.exe >"$work/zipped.exe"
cmp -s "$work/zipped.exe" "$dir/quorvel.exe" || fail "the zip's program and the installed one differ"
sections=$("$objdump" -h "$dir/quorvel.exe" | awk '$2 ~ /^\./ {print $2}' | tr '\n' ' ')
[ -n "$sections" ] || fail "objdump read no sections"
case " $sections" in *" .debug_"*) fail "debugging sections shipped: $sections" ;; esac
echo "the shipped program: $(stat -c %s "$dir/quorvel.exe") bytes, sections $sections"

# Starts the installed program in $work (its history goes there): sets starter (wine-run.sh, whose
# status is the program's) and program (the Wine process of the program, child of wine-run.sh).
start_installed() {
  rm -f "$work/iphist.dat"
  (cd "$work" && exec "$wine_run" "$prefix" "C:\\Program Files\\Quorvel\\quorvel.exe" >"$work/out" 2>&1) &
  starter=$!
  program=
  for _ in $(seq 1 200); do
    program=$(pgrep -P "$starter" | head -n 1 || true)
    [ -n "$program" ] && break
    kill -0 "$starter" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$program" ] || { wait "$starter" || true; fail "the installed program did not start"; }
}
# The program ended as "Exit" ends it: status 0 and the history file written.
ended_as_exit() {
  local status=0
  wait "$starter" || status=$?
  program=
  [ "$status" -eq 0 ] || fail "$1: the program ended with status $status"
  [ -f "$work/iphist.dat" ] || fail "$1: the program ended without writing iphist.dat"
}
snapshot() { (cd "$drive" && find "./Program Files/Quorvel" "./ProgramData/Microsoft/Windows/Start Menu" -printf '%p %s\n' | sort); }

# A copy that does not end: the program stopped, its window still there. The installed file carries
# a byte more than the shipped one and the entry another version, so that a change would show.
printf x >>"$dir/quorvel.exe"
"$wine_run" "$prefix" reg add "$key" /v DisplayVersion /t REG_SZ /d 0.0.0-before /f >/dev/null
start_installed
# Its window on the display: the program is up, its windows made.
wait_window() {
  for _ in $(seq 1 300); do
    xwininfo -root -tree 2>/dev/null | grep -q '"Quorvel"' && return 0
    sleep 0.1
  done
  fail "the installed program showed no window"
}
wait_window
kill -STOP "$program"
held=$(snapshot)
status=0
timed "the installer with a stopped copy" "$wine_run" "$prefix" "Z:$setup" /S || status=$?
[ "$status" -eq 2 ] || fail "the installer with a copy that does not end ended with status $status, not 2"
[ "$(value DisplayVersion)" = 0.0.0-before ] || fail "the refused install changed the entry's version"
[ "$(snapshot)" = "$held" ] || fail "the refused install changed files: $(diff <(echo "$held") <(snapshot))"
status=0
# Run in place (_?=, which must stand unquoted at the end of the command line: a batch file's line
# is passed on as it stands), so that its own status is the one seen.
printf '"C:\\Program Files\\Quorvel\\uninstall.exe" /S _?=C:\\Program Files\\Quorvel\r\nexit /b %%ERRORLEVEL%%\r\n' \
  >"$work/uninstall-in-place.bat"
timed "the uninstaller with a stopped copy" "$wine_run" "$prefix" cmd /c "Z:$work/uninstall-in-place.bat" || status=$?
[ "$status" -eq 2 ] || fail "the uninstaller with a copy that does not end ended with status $status, not 2"
[ "$(snapshot)" = "$held" ] || fail "the refused uninstall changed files: $(diff <(echo "$held") <(snapshot))"
[ "$(value DisplayName)" = Quorvel ] || fail "the refused uninstall took the entry away"
# Going on, the program finds the requests it was sent and ends as "Exit" does.
kill -CONT "$program"
ended_as_exit "continued after the requests"

# A reinstall over the running program ends it and replaces its file.
start_installed
wait_window
timed "the installer with the program running" "$wine_run" "$prefix" "Z:$setup" /S || fail "the reinstall ended with $?"
ended_as_exit "the reinstall"
cmp -s "$work/zipped.exe" "$dir/quorvel.exe" || fail "the reinstall left the old quorvel.exe"
[ "$(value DisplayVersion)" != 0.0.0-before ] || fail "the reinstall left the old version in the entry"

# The installed program runs (with the system's wsock32 it comes up), and an uninstall ends it.
start_installed
wait_window
timed "the uninstaller with the program running" "$wine_run" "$prefix" "C:\\Program Files\\Quorvel\\uninstall.exe" /S || fail "the uninstaller ended with $?"
# The uninstaller copies itself away and runs from there; give it its moment.
for _ in $(seq 1 30); do [ -e "$dir" ] || break; sleep 1; done
[ ! -e "$dir" ] || fail "left behind: $(ls -A "$dir")"
ended_as_exit "the uninstall"
[ ! -e "$link" ] || fail "the Start-menu entry is left"
if "$wine_run" "$prefix" reg query "$key" >/dev/null 2>&1; then fail "the installed-programs entry is left"; fi
after=$(cd "$drive" && find . -path ./users -prune -o -print | sort)
left=$(comm -13 <(echo "$before") <(echo "$after") | grep -v "^./windows/temp" || true)
[ -z "$left" ] || fail "the uninstall left: $(echo "$left" | tr "\n" " ")"
echo "installed, refused beside a stopped copy, reinstalled and uninstalled beside a running one"
