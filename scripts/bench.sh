#!/usr/bin/env bash
# Every benchmark of bench/ in a quick mode (a few runs each; the booklet's largest jobs left
# out), then one table: the work, our figure, the peer's figure measured in the same run, their
# ratio and the goal.  The table is Markdown, ready for the README, headed with the date, the
# processor and its cores, and the load average before and after (a busy machine makes every
# figure noisier; ratios are measured in one run).
# A benchmark that fails leaves a row saying so; the script fails only when it cannot run.
# Usage: scripts/bench.sh [TABLE-FILE]   (the table is also written there; build dir
#        NORVI_BUILD_DIR, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
export NORVI_BUILD_DIR=${NORVI_BUILD_DIR:-build}
./scripts/build.sh > /dev/null

rows=$(mktemp)
log=$(mktemp)
trap 'rm -f "$rows" "$log"' EXIT
export NORVI_BENCH_TABLE=$rows NORVI_BENCH_QUICK=1
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date +%s)

# bench NAME COMMAND...: one benchmark, its report shown as it runs, bounded in time.
bench() {
    local name=$1 before
    shift
    echo "== $name"
    before=$(wc -l < "$rows")
    if ! timeout 300 "$@" 2>&1 | tee "$log"; then
        echo "(failed)"
        printf '%s\t%s\t\t\t\n' "$name" "not measured: $(grep -v '^\s*$' "$log" | tail -n 1 | cut -c1-80)" >> "$rows"
    elif [ "$(wc -l < "$rows")" -eq "$before" ]; then
        printf '%s\tnot measured\t\t\t\n' "$name" >> "$rows"
    fi
}

bench "Filter rewrite" env NORVI_BENCH_RUNS=5 bench/filter-throughput.sh 200
bench "Booklet" env NORVI_BENCH_RUNS=25 bench/booklet.sh "$NORVI_BUILD_DIR"
bench "Fax cover page" bench/cover.sh 5
bench "Colour preview" bench/imaging-preview.sh 5
bench "Dialog ready" bench/dialog-ready.sh 5
bench "Pane switch" bench/pane-switch.sh 21
bench "Address-book picker" bench/lanfax-picker.sh 5000 5
bench "Status monitor idle" bench/status-idle.sh
bench "Printer Application" bench/printer-app.sh 20 5

{
    echo
    echo "Benchmarks of $(date -u +%Y-%m-%d), quick mode ($(($(date +%s) - started)) s), on" \
        "$(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'));" \
        "load average $load_before before, $(cut -d' ' -f1-3 /proc/loadavg) after."
    echo
    echo "| Work | Ours | Peer (same run) | Ratio | Goal |"
    echo "|---|---|---|---|---|"
    # A "|" inside a cell (a pipeline) is escaped.
    sed 's/|/\\|/g; s/\t/ | /g; s/^/| /; s/$/ |/' "$rows"
} | tee "${1:-/dev/null}"
