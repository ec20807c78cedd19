#!/usr/bin/env bash
# Installs what Quorvel needs on Debian 12 or 13 (tools/packages.sh), builds it and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
# shellcheck disable=SC2086
quorvel_apt_install $QUORVEL_RUN_PACKAGES
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF
cmake --build build-release
exec build-release/bin/quorvel
