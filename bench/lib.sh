# shellcheck shell=bash
# Shared by the benchmark scripts: the rows of the summary table that
# scripts/bench.sh prints, and the number formats of its cells.

# bench_row WORK OURS PEER RATIO GOAL: one row, appended to the file named by
# NORVI_BENCH_TABLE when scripts/bench.sh runs the script (else nothing).
bench_row() {
    [ -n "${NORVI_BENCH_TABLE:-}" ] || return 0
    local IFS=$'\t'
    printf '%s\n' "$*" >> "$NORVI_BENCH_TABLE"
}

# ratio A B: A / B with two decimals and a times sign ("-" when B is 0).
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f×", a / b; else printf "-" }'; }

# fmt_s SECONDS, fmt_ms MILLISECONDS, fmt_mb KIB: a cell's figure with its unit.
fmt_s() { awk -v s="$1" 'BEGIN { printf "%.3f s", s }'; }
fmt_ms() { awk -v m="$1" 'BEGIN { printf (m < 10 ? "%.2f ms" : "%.0f ms"), m }'; }
fmt_mb() { awk -v k="$1" 'BEGIN { printf "%.1f MB", k / 1024 }'; }
