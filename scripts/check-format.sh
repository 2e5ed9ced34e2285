#!/usr/bin/env bash
# Checks that every C++ source of the tree is formatted as .clang-format says.
# With --fix, formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t sources < <(git ls-files '*.cpp' '*.h' '*.hpp')
if [[ "${1:-}" == "--fix" ]]; then
    clang-format -i "${sources[@]}"
    exit 0
fi
if ! clang-format --dry-run --Werror "${sources[@]}"; then
    echo "formatting differs from .clang-format: run scripts/check-format.sh --fix" >&2
    exit 1
fi
echo "formatting: ${#sources[@]} files match .clang-format"
