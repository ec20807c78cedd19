#!/usr/bin/env bash
# The installer under Wine: a silent install puts the program into Program Files with a Start-menu
# entry and an entry in the installed programs; the installed program starts (with the system's
# wsock32 it comes up, so it is still running after a few seconds) and is ended; a silent
# uninstall takes away everything the install made. The portable zip holds the program alone.
# installer_test.sh WINE_RUN PREFIX SETUP.exe PORTABLE.zip
set -euo pipefail
wine_run=$1 prefix=$2 setup=$3 zip=$4
fail() { echo "FAILED: $*"; exit 1; }

# Everything runs on a display of its own: Wine's desktop process takes the display of the session
# it starts in, so the session starts here, after the tests before this one have left it (they run
# without a display; this test runs alone). The display and the program are ended by their ids.
command -v Xvfb >/dev/null || { echo "SKIPPED: no Xvfb"; exit 77; }
work=$(mktemp -d)
xvfb=
cleanup() {
  cat "$work/out" 2>/dev/null || true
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

"$wine_run" "$prefix" "Z:$setup" /S || fail "the installer ended with $?"
[ -f "$dir/quorvel.exe" ] || fail "no $dir/quorvel.exe"
[ -f "$dir/uninstall.exe" ] || fail "no uninstaller"
[ -f "$link" ] || fail "no Start-menu entry"
"$wine_run" "$prefix" reg query "$key" /v DisplayName | grep -q Quorvel || fail "no entry in the installed programs"

(cd "$work" && DISPLAY=:$display exec "$wine_run" "$prefix" "C:\\Program Files\\Quorvel\\quorvel.exe" >"$work/out" 2>&1) &
starter=$!
running=
for _ in $(seq 1 20); do
  sleep 1
  running=$(pgrep -f 'Program Files.Quorvel.quorvel.exe' || true)
  kill -0 "$starter" 2>/dev/null || break
  [ -n "$running" ] && sleep 3 && running=$(pgrep -f 'Program Files.Quorvel.quorvel.exe' || true) && break
done
[ -n "$running" ] || { wait "$starter" || true; fail "the installed program did not keep running"; }
for pid in $running; do kill "$pid" 2>/dev/null || true; done
wait "$starter" 2>/dev/null || true

"$wine_run" "$prefix" "C:\\Program Files\\Quorvel\\uninstall.exe" /S || fail "the uninstaller ended with $?"
# The uninstaller copies itself away and runs from there; give it its moment.
for _ in $(seq 1 30); do [ -e "$dir" ] || break; sleep 1; done
[ ! -e "$dir" ] || fail "left behind: $(ls -A "$dir")"
[ ! -e "$link" ] || fail "the Start-menu entry is left"
if "$wine_run" "$prefix" reg query "$key" >/dev/null 2>&1; then fail "the installed-programs entry is left"; fi
after=$(cd "$drive" && find . -path ./users -prune -o -print | sort)
left=$(comm -13 <(echo "$before") <(echo "$after") | grep -v "^./windows/temp" || true)
[ -z "$left" ] || fail "the uninstall left: $(echo "$left" | tr "\n" " ")"
echo "installed, started, uninstalled"
