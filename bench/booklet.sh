#!/usr/bin/env bash
# Booklet imposition against psutils in the same run: a 1000-page DSC job
# imposed by NorviPSFilter (NRVEnableBooklet=true) and by `psbook | psnup -2`.
# Prints both times (best of a few runs), their ratio, and the filter's peak
# resident memory for 1000 and 10000 pages (it should grow only with the
# page index: no page is held in memory).  Then the peak memory for jobs of
# nothing but page comments, where the page index is all that grows: one
# just under the filter's page limit (imposed) and about 100 MB of them
# (over the limit: printed unimposed), each against psbook on the same job.
# Beside psutils, the floor of any imposer that spools: the same job copied
# to a file and read back from it.  NORVI_BENCH_RUNS sets the runs (default
# 15); NORVI_BENCH_QUICK=1 leaves out the 100000-page and page-comment jobs.
# Usage: bench/booklet.sh [BUILD_DIR]  (default build; built when missing)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
dir="${1:-build}"
filter="$dir/bin/NorviPSFilter"
[ -x "$filter" ] || NORVI_BUILD_DIR="$dir" ./scripts/build.sh
for tool in psbook psnup /usr/bin/time; do
    command -v "$tool" > /dev/null || { echo "missing $tool (scripts/install-deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/norvi-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
runs=${NORVI_BENCH_RUNS:-15}

# make_job N: a DSC job of N Letter pages, each with a page setup, forty
# lines of text and a filled box (about 2 KB a page).
make_job() {
    awk -v n="$1" 'BEGIN {
        print "%!PS-Adobe-3.0"; print "%%Pages: " n; print "%%DocumentMedia: Letter 612 792 0 () ()"
        print "%%EndComments"; print "%%BeginProlog"
        print "/L { 72 exch moveto show } bind def"
        print "%%EndProlog"; print "%%BeginSetup"
        print "/Times-Roman findfont 10 scalefont setfont"; print "%%EndSetup"
        for (p = 1; p <= n; p++) {
            print "%%Page: " p " " p; print "%%BeginPageSetup"; print "/pgsave save def"
            print "%%EndPageSetup"
            for (l = 0; l < 40; l++)
                printf "(Page %d, line %d: the quick brown fox jumps over the lazy dog.) %d L\n", p, l, 720 - l * 15
            printf "%.3f 0.5 0.5 setrgbcolor 72 72 200 100 rectfill\n", (p % 10) / 10
            print "pgsave restore"; print "showpage"
        }
        print "%%Trailer"; print "%%EOF"
    }'
}

export PPD="$PWD/ppd/norvi-c4500.ppd" NORVI_STATUS_MONITOR_DIR="$work/none" TMPDIR="$work"
options="NRVEnableBooklet=true media=Letter"

# The spooler lines (PAGE:, and the warning for the empty job) go to files, not the report.
run_filter() { "$filter" 1 bench Booklet 1 "$options" "$1" > "$work/filter.out" 2> "$work/filter.err"; }
run_plain() { "$filter" 1 bench Booklet 1 "media=Letter" "$1" > "$work/plain.out" 2> "$work/plain.err"; }
run_empty() { "$filter" 1 bench Booklet 1 "$options" /dev/null > /dev/null 2> "$work/empty.err"; }
run_psutils() { psbook -q "$1" | psnup -q -2 -pletter > "$work/psutils.out"; }
run_spool() { cat "$1" > "$work/spool.ps" && cat "$work/spool.ps" > "$work/spool.out"; }

# best_ms COMMAND...: the fastest of $runs runs, wall time in milliseconds
# (two decimals).
best_ms() {
    local best="" t0 t1 us
    for _ in $(seq "$runs"); do
        t0=$(date +%s%N)
        "$@"
        t1=$(date +%s%N)
        us=$(((t1 - t0) / 1000))
        if [ -z "$best" ] || [ "$us" -lt "$best" ]; then best=$us; fi
    done
    awk -v u="$best" 'BEGIN { printf "%.2f", u / 1000 }'
}

# cpu_ms COMMAND...: user plus system CPU time of the command and its
# children over $runs runs, averaged, in milliseconds.
cpu_ms() {
    local t
    t=$( { TIMEFORMAT='%U %S'; time (for _ in $(seq "$runs"); do "$@"; done); } 2>&1 | tail -n 1)
    awk -v t="$t" -v n="$runs" 'BEGIN { split(t, a, " "); printf "%.2f", (a[1] + a[2]) * 1000 / n }'
}

make_job 1000 > "$work/job1000.ps"
echo "job: 1000 pages, $(($(wc -c < "$work/job1000.ps") / 1024)) KiB; best of $runs runs"
run_filter "$work/job1000.ps"
grep -q 'N3DBMi' "$work/filter.out" || { echo "the filter did not impose the job" >&2; exit 1; }
filter_ms=$(best_ms run_filter "$work/job1000.ps")
psutils_ms=$(best_ms run_psutils "$work/job1000.ps")
spool_ms=$(best_ms run_spool "$work/job1000.ps")
plain_ms=$(best_ms run_plain "$work/job1000.ps")
empty_ms=$(best_ms run_empty)
filter_cpu=$(cpu_ms run_filter "$work/job1000.ps")
psutils_cpu=$(cpu_ms run_psutils "$work/job1000.ps")
echo "NorviPSFilter booklet:  ${filter_ms} ms wall, ${filter_cpu} ms CPU"
echo "psbook | psnup -2:      ${psutils_ms} ms wall, ${psutils_cpu} ms CPU"
echo "spool to a file, read back: ${spool_ms} ms wall"
awk -v e="$empty_ms" -v p="$plain_ms" -v f="$filter_ms" 'BEGIN {
    printf "  wall time of the filter: start-up %.2f ms (empty job), rewriting %.2f ms (no booklet),", e, p - e
    printf " spooling and imposition %.2f ms\n", f - p }'
awk -v f="$filter_ms" -v p="$psutils_ms" -v fc="$filter_cpu" -v pc="$psutils_cpu" 'BEGIN {
    printf "ratio psutils/filter:   %.2fx wall, %.2fx CPU %s\n", p / (f > 0 ? f : 1), pc / (fc > 0 ? fc : 1),
        (f < p ? "(filter faster)" : "(filter NOT faster)") }'

bench_row "Booklet, 1000-page job: wall time (processor time)" \
    "$(fmt_ms "$filter_ms") ($(fmt_ms "$filter_cpu"))" \
    "psbook | psnup -2: $(fmt_ms "$psutils_ms") ($(fmt_ms "$psutils_cpu"))" \
    "$(ratio "$psutils_ms" "$filter_ms") faster ($(ratio "$psutils_cpu" "$filter_cpu"))" "≥ 2× faster"
bench_row "Booklet, same job: wall time" "$(fmt_ms "$filter_ms")" \
    "spool to a file, read back: $(fmt_ms "$spool_ms")" "$(ratio "$filter_ms" "$spool_ms") the spool's" "—"

sizes="1000 10000 100000"
[ "${NORVI_BENCH_QUICK:-0}" = 1 ] && sizes="1000 10000"
for n in $sizes; do
    [ -f "$work/job$n.ps" ] || make_job "$n" > "$work/job$n.ps"
    rss=$( { /usr/bin/time -f %M "$filter" 1 bench Booklet 1 "$options" "$work/job$n.ps" > /dev/null; } 2>&1 | tail -n 1)
    printf 'filter peak RSS, %6d pages (%4d MiB job): %6d KiB\n' "$n" \
        "$(($(wc -c < "$work/job$n.ps") / 1048576))" "$rss"
    if [ "$n" = 10000 ]; then
        /usr/bin/time -f %M -o "$work/rss" psbook -q "$work/job$n.ps" > /dev/null 2> /dev/null
        psbook_rss=$(tail -n 1 "$work/rss")
        echo "psbook peak RSS, 10000 pages: $psbook_rss KiB"
        bench_row "Booklet: peak memory, 10000-page job" "$(fmt_mb "$rss")" \
            "psbook $(fmt_mb "$psbook_rss")" "$(ratio "$rss" "$psbook_rss") psbook's" "< 10 MB"
    fi
done
[ "${NORVI_BENCH_QUICK:-0}" = 1 ] && exit 0

# make_comment_job N: a job of N pages that are nothing but their "%%Page:" lines.
make_comment_job() {
    awk -v n="$1" 'BEGIN {
        print "%!PS-Adobe-3.0"; print "%%BeginProlog"; print "%%EndProlog"
        print "%%BeginSetup"; print "%%EndSetup"
        for (p = 1; p <= n; p++) print "%%Page: " p " " p
        print "%%Trailer"; print "%%EOF"
    }'
}
for n in 999999 4000000; do
    make_comment_job "$n" > "$work/comments.ps"
    mib=$(($(wc -c < "$work/comments.ps") / 1048576))
    /usr/bin/time -f %M -o "$work/rss" "$filter" 1 bench Booklet 1 "$options" "$work/comments.ps" > /dev/null 2> "$work/err"
    f=$(tail -n 1 "$work/rss")
    imposed=$(grep -q '^INFO: Booklet of' "$work/err" && echo imposed || echo "printed unimposed")
    /usr/bin/time -f %M -o "$work/rss" psbook -q "$work/comments.ps" > /dev/null 2> /dev/null
    p=$(tail -n 1 "$work/rss")
    awk -v n="$n" -v m="$mib" -v f="$f" -v p="$p" -v i="$imposed" 'BEGIN {
        printf "peak RSS, %d page comments (%d MiB, %s): filter %d KiB, psbook %d KiB, ratio psbook/filter %.2fx\n",
            n, m, i, f, p, p / f }'
done
