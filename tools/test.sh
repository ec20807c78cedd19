#!/usr/bin/env bash
# Installs what the test suite needs on Debian 12 or 13, builds Quorvel and runs the whole suite:
#  1. the normal build, warnings as errors: every test, the system tests under Xvfb and the
#     Debian package (built, installed on this machine, run and removed) included;
#  2. an AddressSanitizer + UndefinedBehaviorSanitizer build: every test but the system ones, then
#     the system tests of the program's life on the desktop (the X server going away, signals, a
#     platform that cannot start) on that build's real Qt program;
#  3. a ThreadSanitizer build: every test but the system ones;
#  4. the Windows build, cross-compiled without a warning: the program, its zip and installer, and
#     every test that is not Linux-only, run under Wine (one Wine prefix for the run, made once);
#  5. on Debian 12, the normal build and every test again in a Debian 13 root that tools/debian13.sh
#     makes with debootstrap in a temporary folder and removes afterwards (made, and its packages
#     installed, while the passes above run);
#  and, first, a check that every C and C++ source is formatted as .clang-format says.
# On Debian 13 itself passes 1-4 are the Debian 13 ones, and no other release's root is made.
# The system and namespace tests need root; run as a normal user they are skipped, and so is pass 5.
#   --normal              only the format check and pass 1 (what pass 5 runs in the root)
#   QUORVEL_JOBS=N        build and test jobs (default: the number of processors)
#   QUORVEL_DEBIAN13=skip leaves pass 5 out (not under CI=true)
#   QUORVEL_DEBIAN13_BASE=DIR  pass 5 starts from the Debian 13 root DIR (an overlay: DIR stays as it is)
#   QUORVEL_RESULTS=FILE  writes the summary lines and "counts PASSED FAILED" to FILE
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
# shellcheck disable=SC2086
quorvel_apt_install $QUORVEL_TEST_PACKAGES

mode=all
if [ "${1:-}" = "--normal" ]; then mode=normal; fi
jobs=${QUORVEL_JOBS:-$(nproc)}
summary=()
passed=0
failed=0

# Pass 5's root is made and its packages installed in the background (mostly downloading) while the
# passes on this machine build and test; it is removed at the end, also when the run fails or is
# interrupted.
debian13=""
debian13_pid=""
debian13_log=build-ci-debian13/debian13.log
end_debian13() {
  if [ -n "$debian13_pid" ]; then
    kill -TERM -- "-$debian13_pid" 2>/dev/null || true
    wait "$debian13_pid" 2>/dev/null || true
    debian13_pid=""
  fi
  if [ -n "$debian13" ]; then
    bash tools/debian13.sh clean "$debian13" || true
    debian13=""
  fi
}
if [ "$mode" = all ]; then
  if [ "$QUORVEL_RELEASE" != 12 ]; then
    summary+=("debian13: this machine runs Debian $QUORVEL_RELEASE: no Debian 13 root is made")
  elif [ "$(id -u)" -ne 0 ]; then
    summary+=("debian13: skipped: making and entering a Debian 13 root needs root")
  elif [ "${QUORVEL_DEBIAN13:-}" = skip ] && [ "${CI:-}" != true ]; then
    summary+=("debian13: skipped (QUORVEL_DEBIAN13=skip)")
  else
    debian13=$(mktemp -d /var/tmp/quorvel-debian13.XXXXXX)
    mkdir -p build-ci-debian13
    trap end_debian13 EXIT
    trap 'exit 130' INT TERM HUP
    setsid bash tools/debian13.sh ${QUORVEL_DEBIAN13_BASE:+--base "$QUORVEL_DEBIAN13_BASE"} \
      prepare "$debian13" >"$debian13_log" 2>&1 &
    debian13_pid=$!
  fi
fi

if bash tools/format.sh --check; then
  summary+=("format: every source file matches .clang-format")
else
  failed=$((failed + 1))
  summary+=("format: files drift from .clang-format (tools/format.sh rewrites them)")
fi

# Adds one ctest run's results, read from its JUnit report: a skipped test (no root, no tool) is
# counted apart, neither passed nor failed. The system tests drive whole desktops of other projects
# (shells, panels, compositors) under the load of the whole run; one that fails is run once more,
# alone, and one that passes then is counted as passed and named in the summary, so that a flaky
# desktop stays visible. A test whose output holds a sanitizer's report is never run again.
# QUORVEL_RERUN=0 runs nothing again.
junit_counts() {  # junit file: prints "passed failed skipped total", then one line per failed test
  python3 - "$1" <<'PY'
import sys
import xml.etree.ElementTree as ET

suite = ET.parse(sys.argv[1]).getroot()
total = int(suite.get("tests", 0))
failed = int(suite.get("failures", 0)) + int(suite.get("errors", 0))
skipped = int(suite.get("skipped", 0)) + int(suite.get("disabled", 0))
print(total - failed - skipped, failed, skipped, total)
reports = ("Sanitizer", "runtime error:")
for case in suite.iter("testcase"):
    if case.get("status") == "fail" or case.find("failure") is not None or case.find("error") is not None:
        out = "".join(node.text or "" for node in case.iter("system-out"))
        again = case.get("name", "").startswith("system.") and not any(r in out for r in reports)
        print(("again " if again else "final ") + case.get("name", "?"))
PY
}

run_ctest() {  # build-dir, name, ctest arguments...
  local dir=$1 name=$2
  shift 2
  local junit="$PWD/$dir/ctest-$name.xml" status=0
  rm -f "$junit"
  (cd "$dir" && ctest --output-on-failure --timeout 600 -j "$jobs" --output-junit "$junit" "$@") 2>&1 \
    | tee "$dir/ctest-$name.log" || status=$?
  local report
  if ! report=$(junit_counts "$junit"); then
    failed=$((failed + 1))
    summary+=("$name: ctest gave no result")
    return
  fi
  local p f s t kind test
  local -a again=() final=()
  read -r p f s t <<<"$(head -n 1 <<<"$report")"
  while read -r kind test; do
    case "$kind" in
      again) again+=("$test") ;;
      final) final+=("$test") ;;
    esac
  done < <(tail -n +2 <<<"$report")
  if [ "${#again[@]}" -gt 0 ] && [ "${QUORVEL_RERUN:-1}" != 0 ]; then
    local pattern rejunit="$PWD/$dir/ctest-$name-again.xml"
    pattern="^($(printf '%s\n' "${again[@]}" | sed 's/[.]/\\./g' | paste -sd '|'))\$"
    echo "$name: running again, alone: ${again[*]}"
    rm -f "$rejunit"
    (cd "$dir" && ctest --output-on-failure --timeout 600 -j 1 --output-junit "$rejunit" -R "$pattern") \
      2>&1 | tee "$dir/ctest-$name-again.log" || true
    local still=""
    if [ -f "$rejunit" ]; then
      still=$(junit_counts "$rejunit" | tail -n +2 | cut -d' ' -f2-) || still=""
    else
      still=$(printf '%s\n' "${again[@]}")
    fi
    for test in "${again[@]}"; do
      if grep -qxF -- "$test" <<<"$still"; then
        final+=("$test")
      else
        p=$((p + 1))
        f=$((f - 1))
        summary+=("$name: passed when run again alone: $test")
      fi
    done
  else
    final+=("${again[@]}")
  fi
  passed=$((passed + p))
  failed=$((failed + f))
  summary+=("$name: $p passed, $f failed, $s skipped of $t")
  for test in "${final[@]}"; do
    summary+=("$name: FAILED: $test")
  done
  # ctest failing with no failed test (a build of a discovered list that broke, a crash of ctest)
  # still counts once.
  if [ "$status" -ne 0 ] && [ "$f" -eq 0 ] && [ "${#again[@]}" -eq 0 ]; then
    failed=$((failed + 1))
    summary+=("$name: ctest ended with status $status")
  fi
}

configure_build() {  # build-dir, cmake arguments...
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DQUORVEL_WERROR=ON "$@"
  cmake --build "$dir" -j "$jobs"
}

configure_build build-ci -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_ctest build-ci all

finish() {
  printf '%s\n' "${summary[@]}"
  echo "Quorvel: $passed passed, $failed failed"
  if [ -n "${QUORVEL_RESULTS:-}" ]; then
    { printf '%s\n' "${summary[@]}"; echo "counts $passed $failed"; } >"$QUORVEL_RESULTS"
  fi
  [ "$failed" -eq 0 ]
}
if [ "$mode" = normal ]; then
  finish
  exit
fi

configure_build build-ci-asan -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=address,undefined \
  -DQUORVEL_BUILD_BENCH=OFF
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 \
  run_ctest build-ci-asan asan-ubsan -LE 'system|package'

# The same build's real Qt program, under the desktop it lives on: the X server or the compositor
# going away, the session bus going away and a watcher that drops the item, our own XEmbed icon,
# signals, a platform that cannot start. fontconfig, under Qt, never frees its cache:
# LeakSanitizer is told about what is not the program's in tools/lsan-qt.supp.
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 \
  LSAN_OPTIONS=suppressions=$PWD/tools/lsan-qt.supp:print_suppressions=0 \
  run_ctest build-ci-asan asan-ubsan-program -R '^system\.(desktop_life|bus|xembed_tray)\.'

configure_build build-ci-tsan -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=thread \
  -DQUORVEL_BUILD_BENCH=OFF -DQUORVEL_WITH_QT=OFF
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_ctest build-ci-tsan tsan -LE system

if configure_build build-ci-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DQUORVEL_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Release && [ -f build-ci-win/bin/quorvel.exe ]; then
  summary+=("windows: quorvel.exe built")
  # Under Wine the tests need no root and no display; those that put up windows (the installer, the
  # program, the backend's own windows) start an Xvfb of their own.
  rm -rf build-ci-win/wine-prefix
  run_ctest build-ci-win windows-wine
else
  failed=$((failed + 1))
  summary+=("windows: the cross build failed")
fi

if [ -n "$debian13" ]; then
  start=$SECONDS
  prepared=0
  wait "$debian13_pid" && prepared=1
  debian13_pid=""
  cat "$debian13_log"
  if [ "$prepared" = 1 ]; then
    echo "debian13: waited $((SECONDS - start)) s for the root"
    bash tools/debian13.sh run "$debian13" "$debian13/results" 2>&1 | tee -a "$debian13_log" || true
    [ -f "$debian13/results" ] || printf 'the pass gave no result\ncounts 0 1\n' >"$debian13/results"
    # The root's own summary lines, each marked with the release, and its counts.
    while read -r line; do
      case "$line" in
        counts\ *)
          read -r _ p f <<<"$line"
          passed=$((passed + p))
          failed=$((failed + f))
          summary+=("debian13: $p passed, $f failed")
          ;;
        *) summary+=("debian13 $line") ;;
      esac
    done <"$debian13/results"
  else
    failed=$((failed + 1))
    summary+=("debian13: the Debian 13 root could not be made ($debian13_log)")
  fi
  end_debian13
fi

finish
