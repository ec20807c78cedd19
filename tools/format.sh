#!/usr/bin/env bash
# Formats the project's C and C++ sources with the repository's .clang-format.
#   tools/format.sh          rewrites the files that drift
#   tools/format.sh --check  changes nothing; names each drifting file and fails if there is one
# Debian 12's clang-format (14) and Debian 13's (19) give the same verdict on the tree (.clang-format
# says which shapes keep it so). Outside a git checkout (an exported tree) every source file but those
# in build folders is taken.
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.c' '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path './build*' -prune -o -path ./out -prune -o -type f \
    \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print | sort)
fi
if [ "${1:-}" = "--check" ]; then
  clang-format --dry-run --Werror "${files[@]}"
else
  clang-format -i "${files[@]}"
fi
