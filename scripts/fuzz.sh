#!/usr/bin/env bash
# Runs every libFuzzer target in a fuzz build for a bounded time each.
# Usage: scripts/fuzz.sh BUILD_DIR SECONDS
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build-fuzz}"
seconds="${2:-30}"
shopt -s nullglob
targets=("$dir"/bin/fuzz_*)
[ "${#targets[@]}" -gt 0 ] || { echo "no fuzz targets in $dir/bin" >&2; exit 1; }
for t in "${targets[@]}"; do
    name=$(basename "$t")
    corpus="$dir/corpus/$name"
    mkdir -p "$corpus"
    seeds="tests/fuzz/seeds/${name#fuzz_}"
    echo "-- $name for ${seconds}s"
    # A failing input is kept in the build folder, not in the tree.
    mkdir -p "$dir/artifacts"
    ASAN_OPTIONS=detect_leaks=1 "$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$dir/artifacts/$name-" \
        -print_final_stats=1 "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ) 2>&1 | tail -n 12
done
