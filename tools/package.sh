#!/usr/bin/env bash
# Builds the Debian package: a Release build installed under /usr, in build-deb or the folder
# given, then `cpack -G DEB`. Further arguments go to cmake's configure step. The last line printed
# is the path of the .deb. With --build-only first, the build is made and not packaged (the
# package target of a build with another prefix packages it: packaging/CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=false
if [ "${1:-}" = --build-only ]; then
  build_only=true
  shift
fi
dir=${1:-build-deb}
[ $# -gt 0 ] && shift
mkdir -p "$dir"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF "$@" >"$dir/configure.log" 2>&1 \
  || { cat "$dir/configure.log"; exit 1; }
cmake --build "$dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
$build_only && exit 0
rm -f "$dir"/quorvel_*.deb
(cd "$dir" && cpack -G DEB >cpack.log 2>&1) || { cat "$dir/cpack.log"; exit 1; }
realpath "$dir"/quorvel_*.deb
