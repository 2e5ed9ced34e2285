#!/usr/bin/env bash
# Filter throughput: a DSC job of at least 200 MB and thousands of pages
# through `cat`, CUPS's pstops and NorviPSFilter in one run.  Prints the
# filter's throughput as a ratio against cat and against pstops, its
# processor time against cat's, and the filter's peak RSS (beside pstops's)
# for this job and for one a tenth of its size.  Each time is the best of
# NORVI_BENCH_RUNS runs (default 3).
# Usage: bench/filter-throughput.sh [MEGABYTES]   (default 200)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
./scripts/build.sh >/dev/null
filter=$PWD/${NORVI_BUILD_DIR:-build}/bin/NorviPSFilter
pstops="$(cups-config --serverbin)/filter/pstops"
size_mb=${1:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# make_job FILE MEGABYTES: pages of ordinary drawing operators, ~40 KB each.
make_job() {
    python3 - "$1" "$2" <<'PY'
import sys
path, mb = sys.argv[1], int(sys.argv[2])
page_body = "".join(f"{x} {y} moveto {x+40} {y+25} lineto stroke 0.{x%10} setgray\n"
                    for x in range(0, 560, 7) for y in range(0, 760, 80))
pages = max(1000, mb * 1024 * 1024 // len(page_body))
with open(path, "w") as f:
    f.write(f"%!PS-Adobe-3.0\n%%Pages: {pages}\n%%EndComments\n%%BeginProlog\n%%EndProlog\n"
            "%%BeginSetup\n%%BeginFeature: *NRVJobType SecurePrint\n%%EndFeature\n%%EndSetup\n")
    for n in range(1, pages + 1):
        f.write(f"%%Page: {n} {n}\n%%BeginPageSetup\n%%EndPageSetup\n{page_body}showpage\n")
    f.write("%%Trailer\n%%EOF\n")
print(pages)
PY
}

runs=${NORVI_BENCH_RUNS:-3}
pages=$(make_job "$work/job.ps" "$size_mb")
bytes=$(stat -c %s "$work/job.ps")
small_pages=$(make_job "$work/small.ps" $((size_mb / 10)))
opts="NRVJobType=SecurePrint NRVJobName=Bench NRVJobPassword=1234"
export PPD=$PWD/ppd/norvi-c4500.ppd

# Each: best wall seconds, best processor seconds, peak RSS in KiB (bench/timing.py).
timing() { python3 bench/timing.py "$runs" /dev/null "$@"; }
read -r t_cat c_cat _ < <(timing cat "$work/job.ps")
read -r t_filter c_filter rss < <(timing "$filter" 1 bench Bench 1 "$opts" "$work/job.ps")
read -r t_pstops c_pstops rss_pstops < <(timing "$pstops" 1 bench Bench 1 "$opts" "$work/job.ps")
read -r _ _ rss_small < <(python3 bench/timing.py 1 /dev/null "$filter" 1 bench Bench 1 "$opts" "$work/small.ps")

python3 - "$bytes" "$pages" "$t_cat" "$t_filter" "$t_pstops" "$rss" "$rss_small" "$small_pages" \
    "$c_cat" "$c_filter" "$c_pstops" "$rss_pstops" "$runs" <<'PY'
import sys
b, pages, tc, tf, tp, rss, rss_small, small_pages, cc, cf, cp, rss_pstops, runs = sys.argv[1:]
b, tc, tf, tp, cc, cf, cp = int(b), float(tc), float(tf), float(tp), float(cc), float(cf), float(cp)
mb = b / 1e6
print(f"job: {mb:.0f} MB, {pages} pages; best of {runs} runs")
print(f"cat            {tc:7.3f} s  {mb / tc:8.0f} MB/s  CPU {cc:7.3f} s")
print(f"NorviPSFilter  {tf:7.3f} s  {mb / tf:8.0f} MB/s  CPU {cf:7.3f} s")
print(f"pstops         {tp:7.3f} s  {mb / tp:8.0f} MB/s  CPU {cp:7.3f} s")
print(f"throughput ratio filter/cat:    {tc / tf:.2f}  (target >= 0.5)")
print(f"throughput ratio filter/pstops: {tp / tf:.2f}  (target >= 8)")
print(f"CPU time filter/cat:            {cf / max(cc, 1e-6):.2f}  (target <= 1.5)")
print(f"filter peak RSS: {int(rss) / 1024:.1f} MB for {pages} pages, "
      f"{int(rss_small) / 1024:.1f} MB for {small_pages} pages  (target < 10 MB); "
      f"pstops {int(rss_pstops) / 1024:.1f} MB")
PY
work_name="Filter rewrite, ${pages}-page $((bytes / 1000000)) MB job"
bench_row "$work_name: wall time" "$(fmt_s "$t_filter")" "pstops $(fmt_s "$t_pstops")" \
    "$(ratio "$t_pstops" "$t_filter") faster" "≥ 8× faster than pstops"
bench_row "$work_name: processor time" "$(fmt_s "$c_filter")" "cat $(fmt_s "$c_cat")" \
    "$(ratio "$c_filter" "$c_cat") cat's" "≤ 1.5× cat's"
bench_row "Filter rewrite: peak memory, same job" "$(fmt_mb "$rss")" "pstops $(fmt_mb "$rss_pstops")" \
    "$(ratio "$rss" "$rss_pstops") pstops's" "< 10 MB"
