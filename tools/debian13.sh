#!/usr/bin/env bash
# Builds Quorvel and runs its whole suite (the normal build, warnings as errors, and every test: the
# system and desktop tests included) in a Debian 13 (trixie) root made from Debian's registry, as
# root on a Debian 12 machine; tools/test.sh runs it as its last pass.
#
#   tools/debian13.sh [--base DIR] [--keep DIR]       the whole pass: make, install, build, test, remove
#   tools/debian13.sh [--base DIR] prepare WORK       make the root in WORK and install the packages
#   tools/debian13.sh run WORK [RESULTS]              copy this work tree into it, build and test there
#   tools/debian13.sh clean WORK                      remove WORK (and anything still mounted in it)
#   tools/debian13.sh shell WORK [COMMAND...]         a shell (or COMMAND) in the root of WORK
#
# The root is made with `debootstrap --variant=minbase trixie` in a temporary folder (under
# /var/tmp: it takes about 6 GB) and gets the packages tools/packages.sh names for Debian 13.
# --base DIR starts from a Debian 13 root made before instead (an overlay on it: DIR is never
# written). --keep DIR makes the root in DIR, or reuses the one there, and keeps it: a developer's
# second run installs nothing and only builds and tests again. Every command in the root runs in a mount and process namespace of
# its own with proc, sys, dev, a tmpfs /tmp and /run mounted: when it ends, or is interrupted, the
# kernel takes the mounts and the processes with it; the machine's own file system is never mounted
# on or written, but for the temporary folder.
# RESULTS gets the pass's summary lines, then "counts PASSED FAILED".
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
mirror=${QUORVEL_DEBIAN_MIRROR:-http://deb.debian.org/debian}

say() { echo "debian13: $*"; }

# Runs a command in the root of WORK, in namespaces of its own (see above). The network is the
# machine's: apt-get downloads through it, and the tests make their own network namespaces.
in_root() {  # work, command...
  local work=$1
  shift
  unshare --mount --pid --fork --kill-child --propagation private -- bash -s "$work" "$@" <<'SH'
set -euo pipefail
work=$1
shift
root=$work/root
# The root is a mount of its own (an overlay, or a folder bound onto itself): `ip netns exec` makes
# the mounts under / its namespace's slaves, and fails where / is no mount.
if [ -f "$work/base" ]; then
  mount -t overlay overlay -o "lowerdir=$(cat "$work/base"),upperdir=$work/upper,workdir=$work/overlay-work" "$root"
else
  mount --bind "$root" "$root"
fi
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --rbind /dev "$root/dev"
mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
mount -t tmpfs -o mode=1777 tmp "$root/tmp"
mount -t tmpfs -o mode=0755 run "$root/run"
mkdir -p "$root/run/lock" "$root/run/user"
chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  LANG=C.UTF-8 TERM="${TERM:-dumb}" CI="${CI:-}" ${QUORVEL_JOBS:+QUORVEL_JOBS=$QUORVEL_JOBS} "$@"
SH
}

prepare() {  # work
  local work=$1 base=${base:-}
  mkdir -p "$work"
  if [ -n "$base" ]; then
    [ -f "$base/etc/os-release" ] || { say "$base is no root file system"; return 1; }
    (cd "$base" && pwd) >"$work/base"
    mkdir -p "$work/root" "$work/upper" "$work/overlay-work"
  elif [ ! -f "$work/bootstrapped" ]; then
    say "debootstrap --variant=minbase trixie from $mirror"
    rm -rf "$work/root"
    # In a mount namespace of its own: what debootstrap mounts in the root goes with it.
    unshare --mount --propagation private -- debootstrap --variant=minbase trixie "$work/root" "$mirror" \
      >"$work/debootstrap.log" 2>&1 \
      || { tail -n 20 "$work/debootstrap.log"; say "debootstrap failed ($work/debootstrap.log)"; return 1; }
    touch "$work/bootstrapped"
  fi
  # What the root takes from the machine: its name and addresses, and how to reach the registry.
  # Daemons that packages install are not started in it.
  local root=$work/root
  if [ -f "$work/base" ]; then root=$work/upper; fi
  mkdir -p "$root/etc" "$root/usr/sbin" "$root/src"
  cp /etc/hosts /etc/hostname "$root/etc/" 2>/dev/null || true
  cp --remove-destination /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod 755 "$root/usr/sbin/policy-rc.d"
  cp tools/packages.sh "$root/src/packages.sh"
  say "installing the suite's packages"
  # shellcheck disable=SC2016
  in_root "$work" bash -c '. /src/packages.sh && [ "$QUORVEL_RELEASE" = 13 ] && quorvel_apt_install $QUORVEL_TEST_PACKAGES && apt-get clean' \
    >"$work/packages.log" 2>&1 || { tail -n 20 "$work/packages.log"; say "the packages did not install ($work/packages.log)"; return 1; }
  touch "$work/prepared"
}

# This work tree as it stands (what git tracks or would track: no build folders, no .git), or every
# file but the build folders where there is no git checkout.
copy_source() {  # destination
  local dest=$1
  rm -rf "$dest"
  mkdir -p "$dest"
  if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$src" ls-files -z --cached --others --exclude-standard \
      | (cd "$src" && xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh) \
      | tar -C "$src" --null -T - -cf - | tar -C "$dest" -xf -
  else
    tar -C "$src" --exclude='./build*' -cf - . | tar -C "$dest" -xf -
  fi
}

run() {  # work, [results]
  local work=$1 results=${2:-}
  [ -f "$work/prepared" ] || { say "no prepared root in $work"; return 1; }
  local root=$work/root
  if [ -f "$work/base" ]; then root=$work/upper; fi
  copy_source "$root/src/quorvel"
  rm -f "$root/src/results"
  local status=0
  say "the normal build and every test in the root ($work)"
  in_root "$work" bash -c 'cd /src/quorvel && QUORVEL_RESULTS=/src/results bash tools/test.sh --normal' || status=$?
  if [ -n "$results" ]; then
    if [ -f "$root/src/results" ]; then
      cp "$root/src/results" "$results"
    else
      printf 'the pass gave no result (status %s)\ncounts 0 1\n' "$status" >"$results"
    fi
  fi
  return "$status"
}

# Removes WORK. Whatever was mounted lived in the namespaces of in_root and went with them; anything
# still mounted under WORK (a namespace that outlived its command) is unmounted first, so that
# nothing is removed through a mount.
clean() {  # work
  local work=$1
  [ -d "$work" ] || return 0
  work=$(cd "$work" && pwd)
  local m
  while read -r m; do
    umount -l "$m" 2>/dev/null || true
  done < <(awk -v w="$work" '$5 == w || index($5, w "/") == 1 {print $5}' /proc/self/mountinfo | sort -r)
  if awk -v w="$work" '$5 == w || index($5, w "/") == 1 {found=1} END {exit !found}' /proc/self/mountinfo; then
    say "$work still has mounts; left in place"
    return 1
  fi
  rm -rf --one-file-system "$work"
}

base=""
keep=""
while [ $# -gt 0 ]; do
  case "$1" in
    --base) base=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    *) break ;;
  esac
done

if [ "$(id -u)" -ne 0 ]; then
  say "skipped: making and entering a root needs root"
  exit 0
fi

case "${1:-all}" in
  prepare) prepare "$2" ;;
  run) run "$2" "${3:-}" ;;
  clean) clean "$2" ;;
  shell)
    work=$2
    shift 2
    [ -f "$work/prepared" ] || { say "no prepared root in $work"; exit 1; }
    if [ $# -eq 0 ]; then set -- bash -l; fi
    in_root "$work" "$@"
    ;;
  all)
    if [ -n "$keep" ]; then
      work=$keep
    else
      work=$(mktemp -d /var/tmp/quorvel-debian13.XXXXXX)
      trap 'clean "$work"' EXIT
      trap 'exit 130' INT TERM HUP
    fi
    start=$SECONDS
    prepare "$work"
    say "root ready in $((SECONDS - start)) s"
    run "$work" "$work/results" || true
    cat "$work/results"
    say "done in $((SECONDS - start)) s"
    ! grep -q '^counts [0-9]* [1-9]' "$work/results"
    ;;
  *) sed -n '2,21p' "$0"; exit 2 ;;
esac
