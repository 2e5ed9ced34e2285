#!/usr/bin/env bash
# Filter throughput: a DSC job of at least 200 MB and thousands of pages
# through `cat`, CUPS's pstops and NorviPSFilter in one run.  Prints the
# filter's throughput as a ratio against cat and against pstops, and the
# filter's peak RSS for this job and for one a tenth of its size.
# Usage: bench/filter-throughput.sh [MEGABYTES]   (default 200)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh >/dev/null
filter=$PWD/build/bin/NorviPSFilter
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

# best_of3 COMMAND...: the shortest wall time of three runs, in seconds.
best_of3() {
    local best=""
    for _ in 1 2 3; do
        local t0 t1
        t0=$(date +%s.%N)
        "$@" > /dev/null
        t1=$(date +%s.%N)
        best=$(python3 -c "b='$best'; t=$t1-$t0; print(t if not b else min(float(b), t))")
    done
    echo "$best"
}

pages=$(make_job "$work/job.ps" "$size_mb")
bytes=$(stat -c %s "$work/job.ps")
small_pages=$(make_job "$work/small.ps" $((size_mb / 10)))
opts="NRVJobType=SecurePrint NRVJobName=Bench NRVJobPassword=1234"
export PPD=$PWD/ppd/norvi-c4500.ppd

t_cat=$(best_of3 cat "$work/job.ps")
t_filter=$(best_of3 "$filter" 1 bench Bench 1 "$opts" "$work/job.ps")
t_pstops=$(best_of3 "$pstops" 1 bench Bench 1 "$opts" "$work/job.ps")
rss=$( { /usr/bin/time -f %M "$filter" 1 bench Bench 1 "$opts" "$work/job.ps" > /dev/null; } 2>&1 )
rss_small=$( { /usr/bin/time -f %M "$filter" 1 bench Bench 1 "$opts" "$work/small.ps" > /dev/null; } 2>&1 )

python3 - "$bytes" "$pages" "$t_cat" "$t_filter" "$t_pstops" "$rss" "$rss_small" "$small_pages" <<'PY'
import sys
b, pages, tc, tf, tp, rss, rss_small, small_pages = sys.argv[1:]
b, tc, tf, tp = int(b), float(tc), float(tf), float(tp)
mb = b / 1e6
print(f"job: {mb:.0f} MB, {pages} pages")
print(f"cat            {tc:7.3f} s  {mb / tc:8.0f} MB/s")
print(f"NorviPSFilter  {tf:7.3f} s  {mb / tf:8.0f} MB/s")
print(f"pstops         {tp:7.3f} s  {mb / tp:8.0f} MB/s")
print(f"throughput ratio filter/cat:    {tc / tf:.2f}  (target >= 0.5)")
print(f"throughput ratio filter/pstops: {tp / tf:.2f}  (target > 1)")
print(f"filter peak RSS: {int(rss) / 1024:.1f} MB for {pages} pages, "
      f"{int(rss_small) / 1024:.1f} MB for {small_pages} pages  (target < 8 MB)")
PY
