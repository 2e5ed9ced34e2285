#!/usr/bin/env bash
# Fax cover cost: the cover page drawn to PDF alone (first draw in a process,
# and later draws), the PDF through CUPS's pdftops and pstops, and the filter
# on the same fax job with and without a cover.  Prints each time and the
# ratios against the filter's time for the job without a cover, measured in
# the same run.
# Usage: bench/cover.sh [RUNS]   (default 5; the best run of each is taken)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
./scripts/build.sh >/dev/null
runs=${1:-5}
build=$PWD/${NORVI_BUILD_DIR:-build}
filter=$build/bin/NorviPSFilter
filters="${NORVI_CUPS_FILTER_DIR:-$(cups-config --serverbin)/filter}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The render driver, built against the suite's own libraries.
cmake --build "$build" --target cover_render_bench >/dev/null
render=$build/bin/cover_render_bench

# best COMMAND...: the shortest wall time of $runs runs, in milliseconds.
best() {
    local best=""
    for _ in $(seq "$runs"); do
        local t0 t1
        t0=$(date +%s%N)
        "$@" > /dev/null
        t1=$(date +%s%N)
        local ms=$(((t1 - t0) / 1000))
        if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    done
    python3 -c "print(f'{$best / 1000:.1f}')"
}

read -r first later < <("$render" 50 "$work/cover.pdf")
t_process=$(best "$render" 1 "$work/cover1.pdf")
convert() { "$filters/pdftops" 1 Norvi FaxCover 1 media=Letter "$work/cover.pdf" 2>/dev/null |
    "$filters/pstops" 1 Norvi FaxCover 1 media=Letter 2>/dev/null; }
t_convert=$(best convert)

F=com.norvi.print.FaxOptions
job_options() {
    echo "NRVJobType=FaxPrint $F..d.CoverSheet..b.=$1 $F..d.ShowSender..b.=true" \
        "$F..d.LocalizedFromLabel..s.=From: $F..d.SenderName..s.=Ann $F..d.ShowRecipients..n.=2" \
        "$F..d.LocalizedToLabel..s.=To: $F..d.CoverSheetNotes..s.=Please" \
        "FaxRecipientList..a.0..d.FirstName..s.=Bob FaxRecipientList..a.0..d.FaxNumber..s.=5550100"
}
export PPD=$PWD/ppd/norvi-c4500.ppd TMPDIR=$work
job=$PWD/samples/sample-job.ps
t_plain=$(best "$filter" 1 bench Bench 1 "$(job_options false)" "$job")
t_cover=$(best "$filter" 1 bench Bench 1 "$(job_options true)" "$job")

python3 - "$first" "$later" "$t_process" "$t_convert" "$t_plain" "$t_cover" "$runs" <<'PY'
import sys
first, later, proc, conv, plain, cover = map(float, sys.argv[1:7])
runs = sys.argv[7]
print(f"fax cover timing (best of {runs} runs, milliseconds)")
print(f"cover PDF, first draw in a process   {first:8.1f}")
print(f"cover PDF, later draws (mean of 49)  {later:8.1f}")
print(f"cover PDF, whole process             {proc:8.1f}")
print(f"pdftops | pstops on the cover PDF    {conv:8.1f}")
print(f"filter, fax job without cover        {plain:8.1f}")
print(f"filter, same job with cover          {cover:8.1f}")
print(f"ratio cover PDF process / job without cover:  {proc / plain:6.1f}")
print(f"ratio conversion / job without cover:         {conv / plain:6.1f}")
print(f"ratio job with cover / job without cover:     {cover / plain:6.1f}")
print(f"share of the cover's cost in conversion:      {conv / max(cover - plain, 1e-9):6.2f}")
PY
bench_row "Fax cover page: the filter on a fax job with a cover" "$(fmt_ms "$t_cover")" \
    "the job without a cover: $(fmt_ms "$t_plain")" "$(ratio "$t_cover" "$t_plain")" "—"
bench_row "Fax cover page: the cover PDF drawn (whole process)" "$(fmt_ms "$t_process")" \
    "pdftops | pstops on it: $(fmt_ms "$t_convert")" "$(ratio "$t_process" "$t_convert")" "—"
