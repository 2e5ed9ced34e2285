#!/usr/bin/env bash
# The Printer Application against a local CUPS queue, in one run: the same PostScript file to
# the same socket printer (the fake of tests/fakes, on loopback inside network and mount
# namespaces of the script's own), once through norvi-printer-app (Print-Job with ipptool)
# and once through a private cupsd whose queue has the C4500 PPD (lp).  Prints the jobs per
# second of a burst of JOBS jobs submitted one after the other, and the latency of one job
# alone (submission to the last byte at the printer; the median of RUNS runs).
# Usage: bench/printer-app.sh [JOBS [RUNS]]   (default 30 and 5; the build in NORVI_BUILD_DIR)
set -euo pipefail
cd "$(dirname "$0")/.."
export NORVI_SOURCE_DIR=$PWD NORVI_BUILD_DIR=${NORVI_BUILD_DIR:-build}
case $NORVI_BUILD_DIR in /*) ;; *) NORVI_BUILD_DIR=$PWD/$NORVI_BUILD_DIR ;; esac
[ -n "${NORVI_E2E_IN_NETNS:-}" ] || ./scripts/build.sh > /dev/null
E2E_NAMESPACES="--net --mount"
source tests/e2e/netns.sh
source tests/e2e/lib.sh
source bench/lib.sh
command -v ipptool > /dev/null || { echo "ipptool (cups-ipp-utils) missing" >&2; exit 1; }
jobs=${1:-30}
runs=${2:-5}
app=$NORVI_BUILD_DIR/bin/norvi-printer-app
mount -t tmpfs tmpfs /run
T=$E2E_TMP
mkdir -p "$T/printer" "$T/app"
export NORVI_PPD_DIR=$NORVI_SOURCE_DIR/ppd NORVI_MODULE_DIR=$NORVI_BUILD_DIR/lib/norvi
app_port=$(free_port)
printer_port=$(free_port)
uri=ipp://127.0.0.1:$app_port/ipp/print/c4500
ps=$NORVI_SOURCE_DIR/samples/sample-job.ps

python3 tests/fakes/socket_printer.py "$T/printer" 600 100000 127.0.0.1 "$printer_port" \
    > "$T/printer.log" 2>&1 &
E2E_PIDS+=("$!")
"$app" server -o server-port="$app_port" -o listen-hostname=127.0.0.1 \
    -o spool-directory="$T/app/spool" -o state-file="$T/app/app.state" \
    -o log-file="$T/app/app.log" -o log-level=warn > "$T/app/app.out" 2>&1 &
E2E_PIDS+=("$!")
for _ in $(seq 100); do
    [ -e "$T/printer/port" ] && curl -s -o /dev/null "http://127.0.0.1:$app_port/" && break
    sleep 0.1
done
"$app" add -d c4500 -v "socket://127.0.0.1:$printer_port" -m norvi_c4500 > /dev/null
start_cupsd "$T/cupsd"
trap 'stop_cupsd; stop_servers; rm -rf "$E2E_TMP"' EXIT
# No SNMP queries of the printer (nothing answers them on loopback): they only add waiting.
lpadmin -p queue -E -v "socket://127.0.0.1:$printer_port/?snmp=false" \
    -P "$NORVI_SOURCE_DIR/ppd/norvi-c4500.ppd" 2> "$T/lpadmin.err" \
    || { cat "$T/lpadmin.err" >&2; exit 1; }

cat > "$T/job.test" << 'TEST'
{ NAME "job" OPERATION Print-Job GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8 ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri ATTR name requesting-user-name bench
  ATTR mimeMediaType document-format application/postscript
  GROUP job-attributes-tag ATTR keyword norvi-job-type secure-print
  ATTR name norvi-job-name Bench ATTR text norvi-job-password 1234
  FILE $filename STATUS successful-ok }
TEST
via_app() { ipptool -q -d filename="$ps" "$uri" "$T/job.test"; }
via_cups() { lp -d queue -o NRVJobType=SecurePrint -o NRVJobName=Bench -o NRVJobPassword=1234 "$ps" > /dev/null; }
# Jobs the printer got whole: every job starts with the filter's header line.
printed() { cat "$T"/printer/job-*.ps 2> /dev/null | grep -ac '^%%NorviRewritten:' || true; }
now() { date +%s.%N; }
# wait_for COUNT: until the printer has COUNT jobs (at most 120 s).
wait_for() {
    for _ in $(seq 12000); do [ "$(printed)" -ge "$1" ] && return 0; sleep 0.01; done
    echo "the printer got $(printed) of $1 jobs" >&2
    return 1
}

# latency SUBMIT: median seconds from submission to the job whole at the printer.
latency() {
    local times=() start
    for _ in $(seq "$runs"); do
        local before
        before=$(printed)
        start=$(now)
        "$1"
        wait_for $((before + 1))
        times+=("$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')")
    done
    printf '%s\n' "${times[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
# rate SUBMIT: jobs per second of a burst of $jobs jobs, to the last one printed.
rate() {
    local before start
    before=$(printed)
    start=$(now)
    for _ in $(seq "$jobs"); do "$1"; done
    wait_for $((before + jobs))
    awk -v n="$jobs" -v a="$start" -v b="$(now)" 'BEGIN { printf "%.2f", n / (b - a) }'
}

via_app && via_cups && wait_for 2 # warm both paths up
lat_app=$(latency via_app)
lat_cups=$(latency via_cups)
rate_app=$(rate via_app)
rate_cups=$(rate via_cups)
ms_app=$(awk -v s="$lat_app" 'BEGIN { print s * 1000 }')
ms_cups=$(awk -v s="$lat_cups" 'BEGIN { print s * 1000 }')
added=$(awk -v a="$ms_app" -v c="$ms_cups" 'BEGIN { print a - c }')
echo "one job (median of $runs): application $(fmt_ms "$ms_app"), CUPS queue $(fmt_ms "$ms_cups"); added $(fmt_ms "$added")"
echo "burst of $jobs jobs: application $rate_app jobs/s, CUPS queue $rate_cups jobs/s"
bench_row "Printer Application: one job, submitted to printed" "$(fmt_ms "$ms_app")" \
    "$(fmt_ms "$ms_cups") (CUPS queue)" "$(ratio "$ms_app" "$ms_cups")" "added latency reported"
bench_row "Printer Application: burst of $jobs jobs" "$rate_app jobs/s" \
    "$rate_cups jobs/s (CUPS queue)" "$(ratio "$rate_app" "$rate_cups")" "jobs/s reported"
