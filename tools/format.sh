#!/usr/bin/env bash
# Formats the project's C and C++ sources with the repository's .clang-format.
#   tools/format.sh          rewrites the files that drift
#   tools/format.sh --check  changes nothing; names each drifting file and fails if there is one
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.c' '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
  clang-format --dry-run --Werror "${files[@]}"
else
  clang-format -i "${files[@]}"
fi
